#pragma once
// A triangle mesh: `vertices` in the object's local space (scaled by its scale) and
// `triangles`, three vertex indices per triangle; both sides of a triangle collide. Static, or
// moved with a kinematic body; on a dynamic body it follows the body's pose but is no part of
// its shape (reported once in the log). Triangles with an index outside the vertex list are
// skipped with a logged error.

#include <vector>

#include "platform/physics/Collider.h"

class MeshCollider : public Collider {
public:
    std::vector<Vector3> vertices;
    std::vector<int> triangles;

    Kind kind() const override { return Kind::Mesh; }
    void SetMesh(std::vector<Vector3> newVertices, std::vector<int> newTriangles);
};
