/*
 * Collects world-space triangles for the mesh builder in two flat arrays and hashes them with the
 * build settings. Boxes and prisms are reduced to AddTriangle calls, which append three fresh
 * vertices per triangle, so nothing is shared between neighbours.
 */
#include "platform/nav/NavGeometry.h"

#include <cmath>
#include <cstring>

#include "platform/nav/NavBuildSettings.h"

int NavGeometry::AddVertex(const Vector3& v) {
    vertices.insert(vertices.end(), {v.x, v.y, v.z});
    return VertexCount() - 1;
}

void NavGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    const int ia = AddVertex(a);
    // The normal's y tells which way the triangle faces. For a = (0,0,0), b = (0,0,1), c = (1,0,0)
    // it is +1 and the order stays; with b and c exchanged it is -1 and they are swapped back.
    const bool up = Math::Cross(b - a, c - a).y >= 0.0f;
    const int ib = AddVertex(up ? b : c), ic = AddVertex(up ? c : b);
    triangles.insert(triangles.end(), {ia, ib, ic});
}

void NavGeometry::AddBox(const Matrix4& toWorld, const Vector3& center, const Vector3& size) {
    const Vector3 h = size * 0.5f;
    Vector3 p[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the x, y and z side, so corner 5 is +x, -y, +z.
        const Vector3 local = center + Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        p[i] = Vector3(toWorld * glm::vec4(local, 1.0f));
    }
    // Six faces as two triangles each; AddTriangle fixes the winding of the horizontal ones.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        AddTriangle(p[f[0]], p[f[1]], p[f[2]]);
        AddTriangle(p[f[0]], p[f[2]], p[f[3]]);
    }
}

void NavGeometry::AddUprightPrism(const Vector3& base, float radius, float height) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(radius > 0) || !(height > 0)) return;
    Matrix4 m(1.0f);
    m[3] = glm::vec4(base, 1.0f);
    AddBox(m, {0, height * 0.5f, 0}, {radius * 2, height, radius * 2});
}

void NavGeometry::Bounds(Vector3& min, Vector3& max) const {
    min = max = Vector3(0);
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const Vector3 v(vertices[i], vertices[i + 1], vertices[i + 2]);
        // Starting from the first vertex keeps the zero default from stretching the bounds to the
        // origin.
        if (i == 0) min = max = v;
        min = glm::min(min, v);
        max = glm::max(max, v);
    }
}

namespace {
// FNV-1a, 64 bits.
void Mix(std::uint64_t& h, const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}
}  // namespace

std::uint64_t NavGeometry::Hash(const NavBuildSettings& s) const {
    std::uint64_t h = 14695981039346656037ull;
    // Listed one by one, so a new setting must be added here or a change to it will not rebuild
    // the cached mesh.
    const float fields[] = {s.cellSize, s.cellHeight, s.agentHeight, s.agentRadius, s.agentMaxClimb, s.agentMaxSlope,
                            s.minWalkableHeight};
    Mix(h, fields, sizeof(fields));
    Mix(h, &s.tileSize, sizeof(s.tileSize));
    Mix(h, vertices.data(), vertices.size() * sizeof(float));
    Mix(h, triangles.data(), triangles.size() * sizeof(int));
    return h;
}
