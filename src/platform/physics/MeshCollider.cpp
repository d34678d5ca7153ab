/*
 * Replaces a mesh's geometry; both lists are in place before the one ShapeChanged call, so no
 * rebuild mixes new vertices with old triangles.
 */
#include "platform/physics/MeshCollider.h"

#include "platform/scene/ComponentType.h"

void MeshCollider::SetMesh(std::vector<Vector3> newVertices, std::vector<int> newTriangles) {
    vertices = std::move(newVertices);
    triangles = std::move(newTriangles);
    ShapeChanged();
}

KORVO_COMPONENT(MeshCollider, Base<Collider>(), Field("vertices", &MeshCollider::vertices),
                Field("triangles", &MeshCollider::triangles))
