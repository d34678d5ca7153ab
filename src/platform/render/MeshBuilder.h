#pragma once
// Generates the meshes MeshRenderer names, as plain vertex and index arrays (headless; the
// client uploads them). Unit meshes are centred on the origin and scaled by the renderer:
// box 1 x 1 x 1, sphere of diameter 1, cylinder and cone of diameter 1 and height 1, plane
// 1 x 1 facing +Y, wedge in the unit box. The capsule does not scale without distorting its caps, so it is built
// at its real size.
//
// Winding: seen from the side its normal points to, each triangle runs counter-clockwise
// on screen (OpenGL's front faces). The world is left-handed, so in coordinates
// cross(b - a, c - a) points against the normal.

#include <cstdint>
#include <vector>

#include "platform/math/Math.h"

class TerrainData;

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles
    Vector3 boundsMin{0};
    Vector3 boundsMax{0};
};

class MeshBuilder {
public:
    static constexpr int kRoundSegments = 24;

    static MeshData Box();
    static MeshData Sphere(int segments = kRoundSegments, int rings = kRoundSegments / 2);
    static MeshData Capsule(float diameter, float height, int segments = kRoundSegments);
    static MeshData Cylinder(int segments = kRoundSegments);
    static MeshData Cone(int segments = kRoundSegments);
    static MeshData Plane();
    // A unit ramp: floor at y = -0.5, back wall at z = +0.5, slope up towards +Z.
    static MeshData Wedge();
    // The height field over size.x by size.z metres from the origin, heights scaled by
    // size.y; every `step`-th sample (1 = all). uv (0, 0) is the far-left corner so that a
    // map picture (north up) lies the right way round.
    static MeshData Terrain(const TerrainData& data, const Vector3& size, int step = 1);
};
