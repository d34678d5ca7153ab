/*
 * Gives the bounding sphere of the chosen mesh from Size, or from the Terrain component on the
 * same object. Centre and radius must be used together, and a new MeshKind needs a case here that
 * matches the shape MeshBuilder makes.
 */
#include "platform/render/MeshRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Terrain.h"
#include "platform/scene/ComponentType.h"

Vector3 MeshRenderer::LocalBoundingCentre() const {
    if (Mesh != MeshKind::Terrain) return Vector3(0);
    const Terrain* terrain = GetComponent<Terrain>();
    return terrain ? 0.5f * terrain->Size : Vector3(0);
}

float MeshRenderer::LocalBoundingRadius() const {
    // Absolute values keep the radius from going negative when a size is mirrored.
    const float x = std::fabs(Size.x), y = std::fabs(Size.y), z = std::fabs(Size.z);
    switch (Mesh) {
        case MeshKind::Box:
        // Half the diagonal reaches the corners: size 3, 4, 12 gives 6.5.
        case MeshKind::Wedge: return 0.5f * std::sqrt(x * x + y * y + z * z);
        case MeshKind::Sphere: return 0.5f * x;
        // The poles are farthest out; when y is less than x the capsule is a sphere of diameter x.
        case MeshKind::Capsule: return 0.5f * std::max(x, y);
        case MeshKind::Cylinder:
        // The farthest points are on the rim, half of x out and half of y up or down; Size.z plays
        // no part.
        case MeshKind::Cone: return 0.5f * std::sqrt(x * x + y * y);
        case MeshKind::Plane: return 0.5f * std::sqrt(x * x + z * z);
        case MeshKind::Terrain: {
            const Terrain* terrain = GetComponent<Terrain>();
            if (!terrain) return 0.0f;
            const Vector3 s = terrain->Size;
            return 0.5f * std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        }
    }
    // Reached only with a Mesh value outside the enum.
    return 0.0f;
}

MeshRenderer::~MeshRenderer() = default;

KORVO_ENUM(MeshKind, {"Box", 0}, {"Sphere", 1}, {"Capsule", 2}, {"Cylinder", 3}, {"Cone", 4}, {"Plane", 5},
           {"Terrain", 6}, {"Wedge", 7})
KORVO_COMPONENT(MeshRenderer, Field("Mesh", &MeshRenderer::Mesh), Field("Size", &MeshRenderer::Size),
                Field("Colour", &MeshRenderer::Colour), Field("Texture", &MeshRenderer::Texture),
                Field("TextureScale", &MeshRenderer::TextureScale), Field("Unlit", &MeshRenderer::Unlit))
