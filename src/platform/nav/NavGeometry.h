#pragma once
// The static triangles a navigation mesh is built from, in world space. Filled from the
// level's colliders (NavigationWorld) or by hand in tests.

#include <cstdint>
#include <vector>

#include "platform/math/Math.h"

struct NavBuildSettings;

class NavGeometry {
public:
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<int> triangles;   // three vertex indices per triangle, counter-clockwise seen from above

    int VertexCount() const { return static_cast<int>(vertices.size() / 3); }
    int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
    bool Empty() const { return triangles.empty(); }

    int AddVertex(const Vector3& v);
    // Adds the triangle with its winding made to face up (Recast marks walkable faces by
    // their normal; collider meshes are two-sided, so the upward face is the one that counts).
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    // An oriented box: `size` full edge lengths around `center`, both in the space of `toWorld`.
    void AddBox(const Matrix4& toWorld, const Vector3& center, const Vector3& size);
    // An upright prism standing in for a capsule or a tree trunk.
    void AddUprightPrism(const Vector3& base, float radius, float height);
    // A grid of heights: `resolution` samples per side over `size` (x, z) from `corner`;
    // height(ix, iz) gives the world height of a sample.
    template <class HeightFn>
    void AddHeightField(const Vector3& corner, float sizeX, float sizeZ, int resolution, HeightFn height);

    // Bounds of every vertex (zero when empty).
    void Bounds(Vector3& min, Vector3& max) const;
    // A hash of the triangles and of the settings: equal hashes mean the same mesh.
    std::uint64_t Hash(const NavBuildSettings& settings) const;
};

template <class HeightFn>
void NavGeometry::AddHeightField(const Vector3& corner, float sizeX, float sizeZ, int resolution, HeightFn height) {
    if (resolution < 2) return;
    const int first = VertexCount();
    const float stepX = sizeX / static_cast<float>(resolution - 1), stepZ = sizeZ / static_cast<float>(resolution - 1);
    vertices.reserve(vertices.size() + static_cast<size_t>(resolution) * static_cast<size_t>(resolution) * 3);
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x)
            AddVertex({corner.x + stepX * static_cast<float>(x), height(x, z), corner.z + stepZ * static_cast<float>(z)});
    triangles.reserve(triangles.size() + static_cast<size_t>(resolution - 1) * static_cast<size_t>(resolution - 1) * 6);
    for (int z = 0; z + 1 < resolution; ++z)
        for (int x = 0; x + 1 < resolution; ++x) {
            const int i00 = first + z * resolution + x, i10 = i00 + 1, i01 = i00 + resolution, i11 = i01 + 1;
            // Split along the same diagonal as the terrain collider; counter-clockwise from above.
            triangles.insert(triangles.end(), {i00, i01, i10, i11, i10, i01});
        }
}
