#pragma once
// Draws a generated mesh at its object's transform. Plain data: the client's renderer reads
// it every frame; headless programs keep it and draw nothing.
//
// Sizes (metres, before the object's scale):
//   Box       Size = edge lengths x, y, z, centred on the object.
//   Sphere    diameter Size.x, centred.
//   Capsule   diameter Size.x, total height Size.y (at least the diameter), along Y, centred.
//   Cylinder  diameter Size.x, height Size.y, along Y, centred.
//   Cone      base diameter Size.x, height Size.y; base at y = -Size.y/2, apex up.
//   Plane     Size.x by Size.z in the XZ plane, facing up, centred.
//   Wedge     a ramp in the box Size, centred: its floor spans the box, its back wall stands
//             at +Z and its slope runs from the bottom -Z edge up to the top +Z edge (two
//             back to back make a gable roof).
//   Terrain   the height field of the object's Terrain component (Size is ignored).

#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

enum class MeshKind { Box = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Cone = 4, Plane = 5, Terrain = 6, Wedge = 7 };

class MeshRenderer : public Component {
public:
    // Out of line: the type's vtable and type information live in its .cpp, so every program
    // that uses the type also links its data-file registration.
    ~MeshRenderer() override;

    MeshKind Mesh = MeshKind::Box;
    Vector3 Size{1, 1, 1};
    Color Colour{1, 1, 1, 1};  // multiplies the texture; alpha < 1 draws blended
    // A picture resource ("Textures/Bricks"); empty for plain colour.
    std::string Texture;
    // Texture repeats per mesh face (box, plane, terrain) or around the round meshes.
    Vector2 TextureScale{1, 1};
    // Unlit meshes show their colour as is: no sun, no ambient (markers, lamps). Fog still applies.
    bool Unlit = false;

    // A sphere that holds the whole mesh, in the object's local space before its scale
    // (for culling): the centre is the origin except for terrain, whose mesh starts there.
    Vector3 LocalBoundingCentre() const;
    float LocalBoundingRadius() const;
};
