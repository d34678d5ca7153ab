/*
 * Builds vertex and index lists for simple solids and height fields. Builders append vertices
 * first, then pass their indices to AddTriangle, directly or through AddQuad, AddLathe or AddDisc,
 * and AddTriangle alone settles the winding from the wanted normal. A mesh may already hold other
 * parts, so a part's base index is the vertex count read before its first vertex is pushed.
 * ComputeBounds comes last, once the positions are in place. Faces that meet at a hard edge keep
 * separate vertices, because a vertex carries only one normal.
 */
#include "platform/render/MeshBuilder.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/TerrainData.h"

namespace {

void ComputeBounds(MeshData& mesh) {
    if (mesh.vertices.empty()) return;
    // Starts from a real vertex, not from the zero defaults, which would stretch the box to the
    // origin for a mesh lying wholly to one side of it.
    mesh.boundsMin = mesh.boundsMax = mesh.vertices.front().position;
    for (const MeshVertex& v : mesh.vertices) {
        mesh.boundsMin = glm::min(mesh.boundsMin, v.position);
        mesh.boundsMax = glm::max(mesh.boundsMax, v.position);
    }
}

// Appends the triangle a, b, c, turned to face `normal` (see the winding rule in the header).
void AddTriangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vector3& normal) {
    const Vector3& pa = mesh.vertices[a].position;
    // For a = (0,0,0), b = (1,0,0), c = (0,0,1) the cross product is (0,-1,0). With an upward
    // normal the dot product is -1 and the order stays; with a downward normal it is +1 and b and
    // c change places. Callers may therefore list corners in either direction.
    const Vector3 n = glm::cross(mesh.vertices[b].position - pa, mesh.vertices[c].position - pa);
    if (glm::dot(n, normal) > 0) std::swap(b, c);
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// A quad of four vertices already appended (in order around it), split in two.
void AddQuad(MeshData& mesh, std::uint32_t first, const Vector3& normal) {
    // Both triangles share the diagonal from the first to the third vertex, so the four must be
    // convex and in order around the edge, not in rows.
    AddTriangle(mesh, first, first + 1, first + 2, normal);
    AddTriangle(mesh, first, first + 2, first + 3, normal);
}

// The index the next pushed vertex will get.
std::uint32_t Index(const MeshData& mesh) { return static_cast<std::uint32_t>(mesh.vertices.size()); }

// A surface of revolution about Y from a profile of (radius, y) points, bottom to top, with
// the outward normals given per point. Seams repeat the first column for the texture.
void AddLathe(MeshData& mesh, const std::vector<Vector2>& profile, const std::vector<Vector2>& normals, int segments,
              float vStart, float vEnd) {
    const std::uint32_t base = Index(mesh);
    const int rows = static_cast<int>(profile.size());
    for (int r = 0; r < rows; ++r) {
        // v advances evenly by row, not by distance along the profile; a single row takes vStart,
        // which avoids dividing by zero.
        const float v = rows > 1 ? vStart + (vEnd - vStart) * static_cast<float>(r) / static_cast<float>(rows - 1) : vStart;
        // One column more than there are segments: the last lies where the first does but has u =
        // 1 instead of 0, so the texture does not run backwards across the closing segment.
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(segments);
            const float angle = u * 2.0f * Math::Pi;
            const float cs = std::cos(angle), sn = std::sin(angle);
            MeshVertex vertex;
            vertex.position = Vector3(profile[r].x * cs, profile[r].y, profile[r].x * sn);
            vertex.normal = Math::Normalized(Vector3(normals[r].x * cs, normals[r].y, normals[r].x * sn));
            vertex.uv = Vector2(u, v);
            mesh.vertices.push_back(vertex);
        }
    }
    const std::uint32_t stride = static_cast<std::uint32_t>(segments + 1);
    for (int r = 0; r + 1 < rows; ++r) {
        for (int s = 0; s < segments; ++s) {
            // a and b lie on row r, d and c above them on the next row. With 24 segments the
            // stride is 25, so the first cell is base + 0, 1, 26, 25.
            const std::uint32_t a = base + r * stride + s, b = a + 1, c = a + stride + 1, d = a + stride;
            // Only the direction matters for the winding test, so the sum of two opposite corners'
            // normals is not normalised.
            const Vector3 outward = mesh.vertices[a].normal + mesh.vertices[c].normal;
            // Degenerate triangles at a pole (radius 0) are dropped.
            if (profile[r].x > 1e-6f) AddTriangle(mesh, a, b, c, outward);
            // When the upper row is a pole, c and d coincide and a, b, c alone fills the cell; at
            // a lower pole a and b coincide and this triangle does.
            if (profile[r + 1].x > 1e-6f) AddTriangle(mesh, a, c, d, outward);
        }
    }
}

// A flat disc at height y facing up (+1) or down (-1).
void AddDisc(MeshData& mesh, float radius, float y, float facing, int segments) {
    const Vector3 normal(0, facing, 0);
    const std::uint32_t centre = Index(mesh);
    mesh.vertices.push_back({Vector3(0, y, 0), normal, Vector2(0.5f, 0.5f)});
    // The rim repeats its first point at the end, so centre + 2 + s is a valid index for the last
    // segment too.
    for (int s = 0; s <= segments; ++s) {
        const float angle = static_cast<float>(s) / static_cast<float>(segments) * 2.0f * Math::Pi;
        const float cs = std::cos(angle), sn = std::sin(angle);
        mesh.vertices.push_back({Vector3(radius * cs, y, radius * sn), normal, Vector2(0.5f + 0.5f * cs, 0.5f + 0.5f * sn)});
    }
    for (int s = 0; s < segments; ++s) AddTriangle(mesh, centre, centre + 1 + s, centre + 2 + s, normal);
}

}  // namespace

// Six faces of four vertices each, 24 in all, so that each corner can have three different normals
// and texture positions.
MeshData MeshBuilder::Box() {
    MeshData mesh;
    struct Face {
        Vector3 normal, u, v;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Face& f : faces) {
        const std::uint32_t first = Index(mesh);
        const Vector2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const Vector2& c : corners) {
            // For the +X face and corner (1, 0) this gives (0.5, -0.5, 0.5). The uv turns c.y
            // over, so the edge where c.y is 1 has v = 0.
            const Vector3 p = 0.5f * f.normal + (c.x - 0.5f) * f.u + (c.y - 0.5f) * f.v;
            mesh.vertices.push_back({p, f.normal, Vector2(c.x, 1.0f - c.y)});
        }
        AddQuad(mesh, first, f.normal);
    }
    ComputeBounds(mesh);
    return mesh;
}

MeshData MeshBuilder::Sphere(int segments, int rings) {
    // Fewer than three segments or two rings would enclose no volume, so smaller requests are
    // raised.
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    std::vector<Vector2> profile, normals;
    for (int r = 0; r <= rings; ++r) {
        // Latitude from -90 to +90 degrees. With 12 rings, r = 6 gives phi = 0 and the equator
        // point (0.5, 0). The unit vector n serves as the normal and, halved, as the position.
        const float phi = -0.5f * Math::Pi + Math::Pi * static_cast<float>(r) / static_cast<float>(rings);
        const Vector2 n(std::cos(phi), std::sin(phi));
        profile.push_back(0.5f * n);
        normals.push_back(n);
    }
    // The cosine of a rounded half pi is not exactly 0. Setting the pole radius to 0 closes the
    // surface and lets AddLathe recognise the pole.
    profile.front().x = profile.back().x = 0.0f;
    MeshData mesh;
    AddLathe(mesh, profile, normals, segments, 1.0f, 0.0f);
    ComputeBounds(mesh);
    return mesh;
}

MeshData MeshBuilder::Capsule(float diameter, float height, int segments) {
    segments = std::max(segments, 3);
    const float radius = std::max(diameter, 1e-4f) * 0.5f;
    // Half the length of the straight part. Diameter 1 and height 2 give radius 0.5 and halfBody
    // 0.5, so the poles are at y = -1 and +1. A height below the diameter gives 0, and the result
    // is a sphere of that diameter.
    const float halfBody = std::max(height * 0.5f - radius, 0.0f);
    const int capRings = std::max(segments / 4, 2);
    std::vector<Vector2> profile, normals;
    for (int r = 0; r <= capRings; ++r) {  // bottom cap, pole to equator
        const float phi = -0.5f * Math::Pi + 0.5f * Math::Pi * static_cast<float>(r) / static_cast<float>(capRings);
        const Vector2 n(std::cos(phi), std::sin(phi));
        profile.push_back(Vector2(radius * n.x, -halfBody + radius * n.y));
        normals.push_back(n);
    }
    // Without a body the caps share their equator: it is not repeated.
    for (int r = halfBody > 1e-6f ? 0 : 1; r <= capRings; ++r) {  // top cap, equator to pole
        // With a body, r = 0 repeats the equator at +halfBody, and the strip between the two
        // equator rows becomes the straight wall. By default that makes 14 rows, so the wall takes
        // 1/13 of the texture's height whatever its length.
        const float phi = 0.5f * Math::Pi * static_cast<float>(r) / static_cast<float>(capRings);
        const Vector2 n(std::cos(phi), std::sin(phi));
        profile.push_back(Vector2(radius * n.x, halfBody + radius * n.y));
        normals.push_back(n);
    }
    // As for the sphere, but here rounding grows with the radius and could otherwise pass
    // AddLathe's pole threshold on a large capsule.
    profile.front().x = profile.back().x = 0.0f;
    MeshData mesh;
    AddLathe(mesh, profile, normals, segments, 1.0f, 0.0f);
    ComputeBounds(mesh);
    return mesh;
}

MeshData MeshBuilder::Cylinder(int segments) {
    segments = std::max(segments, 3);
    MeshData mesh;
    // Two rows with level normals make the wall. The discs add their own rim vertices, which keeps
    // the edges sharp.
    AddLathe(mesh, {{0.5f, -0.5f}, {0.5f, 0.5f}}, {{1, 0}, {1, 0}}, segments, 1.0f, 0.0f);
    AddDisc(mesh, 0.5f, 0.5f, 1.0f, segments);
    AddDisc(mesh, 0.5f, -0.5f, -1.0f, segments);
    ComputeBounds(mesh);
    return mesh;
}

MeshData MeshBuilder::Cone(int segments) {
    segments = std::max(segments, 3);
    MeshData mesh;
    // Side normals lean up by the slope: for radius 0.5 over height 1, (1, 0.5) normalised.
    const Vector2 n = Vector2(1.0f, 0.5f) / std::sqrt(1.25f);
    // The apex row still has one vertex per column, each with that column's own normal, so shading
    // runs smoothly around the side up to the tip.
    AddLathe(mesh, {{0.5f, -0.5f}, {0.0f, 0.5f}}, {n, n}, segments, 1.0f, 0.0f);
    AddDisc(mesh, 0.5f, -0.5f, -1.0f, segments);
    ComputeBounds(mesh);
    return mesh;
}

MeshData MeshBuilder::Plane() {
    MeshData mesh;
    const Vector3 up(0, 1, 0);
    // Corners run around the edge as AddQuad needs; v is 0 along the +Z edge.
    mesh.vertices = {{{-0.5f, 0, -0.5f}, up, {0, 1}},
                     {{0.5f, 0, -0.5f}, up, {1, 1}},
                     {{0.5f, 0, 0.5f}, up, {1, 0}},
                     {{-0.5f, 0, 0.5f}, up, {0, 0}}};
    AddQuad(mesh, 0, up);
    ComputeBounds(mesh);
    return mesh;
}

MeshData MeshBuilder::Wedge() {
    MeshData mesh;
    // Corners are given around the face, starting with the edge that gets v = 1. Each call adds
    // four new vertices, so neighbouring faces stay flat shaded.
    auto quad = [&mesh](Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal) {
        const std::uint32_t first = Index(mesh);
        mesh.vertices.push_back({a, normal, {0, 1}});
        mesh.vertices.push_back({b, normal, {1, 1}});
        mesh.vertices.push_back({c, normal, {1, 0}});
        mesh.vertices.push_back({d, normal, {0, 0}});
        AddQuad(mesh, first, normal);
    };
    const float h = 0.5f;
    quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});            // floor
    quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});                 // back wall
    quad({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, Math::Normalized({0, 1, -1}));  // slope
    // Both triangular ends list their corners in the same order; AddTriangle turns one of them
    // because their normals are opposite.
    for (float side : {-h, h}) {
        const Vector3 normal(side > 0 ? 1.0f : -1.0f, 0, 0);
        const std::uint32_t first = Index(mesh);
        mesh.vertices.push_back({{side, -h, -h}, normal, {0, 1}});
        mesh.vertices.push_back({{side, -h, h}, normal, {1, 1}});
        mesh.vertices.push_back({{side, h, h}, normal, {1, 0}});
        AddTriangle(mesh, first, first + 1, first + 2, normal);
    }
    ComputeBounds(mesh);
    return mesh;
}

MeshData MeshBuilder::Terrain(const TerrainData& data, const Vector3& size, int step) {
    MeshData mesh;
    step = std::max(step, 1);
    const int sx = data.SamplesX(), sz = data.SamplesZ();
    // A single row or column spans no cell, and the spacing below would divide by zero; the mesh
    // stays empty with zero bounds.
    if (sx < 2 || sz < 2) return mesh;
    // Sample indices used along each axis: every step-th, always including the last.
    auto columns = [step](int samples) {
        std::vector<int> out;
        // Stops before the last sample, which is then added once. With 10 samples and step 4 the
        // result is 0, 4, 8, 9: the final strip is narrower, but the mesh still reaches the full
        // size.
        for (int i = 0; i < samples - 1; i += step) out.push_back(i);
        out.push_back(samples - 1);
        return out;
    };
    const std::vector<int> xs = columns(sx), zs = columns(sz);
    // n samples have n - 1 gaps: 11 samples over 100 metres are 10 metres apart.
    const float cellX = size.x / static_cast<float>(sx - 1), cellZ = size.z / static_cast<float>(sz - 1);
    mesh.vertices.reserve(xs.size() * zs.size());
    for (int z : zs) {
        for (int x : xs) {
            MeshVertex v;
            v.position = Vector3(static_cast<float>(x) * cellX, data.At(x, z) * size.y, static_cast<float>(z) * cellZ);
            // Neighbours are one sample away whatever the step, so a coarse mesh keeps the shading
            // of the full height field.
            const float hl = data.At(x - 1, z) * size.y, hr = data.At(x + 1, z) * size.y;
            const float hb = data.At(x, z - 1) * size.y, hf = data.At(x, z + 1) * size.y;
            // Two cells wide inside the grid but one at a border, where a neighbour index falls
            // outside. This relies on At answering such an index with the border sample.
            const float spanX = static_cast<float>(std::min(x + 1, sx - 1) - std::max(x - 1, 0)) * cellX;
            const float spanZ = static_cast<float>(std::min(z + 1, sz - 1) - std::max(z - 1, 0)) * cellZ;
            // The slope is negated, so the normal leans downhill: heights 4 on the left and 6 on
            // the right over 20 metres give x = -0.1 before normalising.
            v.normal = Math::Normalized(Vector3((hl - hr) / spanX, 1.0f, (hb - hf) / spanZ));
            v.uv = Vector2(static_cast<float>(x) / static_cast<float>(sx - 1), 1.0f - static_cast<float>(z) / static_cast<float>(sz - 1));
            mesh.vertices.push_back(v);
        }
    }
    const std::uint32_t stride = static_cast<std::uint32_t>(xs.size());
    mesh.indices.reserve((xs.size() - 1) * (zs.size() - 1) * 6);
    const Vector3 up(0, 1, 0);
    for (std::uint32_t row = 0; row + 1 < zs.size(); ++row) {
        for (std::uint32_t col = 0; col + 1 < stride; ++col) {
            // Indices count the kept samples, not the height field's own, so the stride is
            // xs.size() and not sx.
            const std::uint32_t a = row * stride + col, b = a + 1, c = a + stride + 1, d = a + stride;
            AddTriangle(mesh, a, b, c, up);
            AddTriangle(mesh, a, c, d, up);
        }
    }
    ComputeBounds(mesh);
    return mesh;
}
