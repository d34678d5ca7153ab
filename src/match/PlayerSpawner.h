#pragma once
// A spawn point marker. Its position and its x and z scale make a rectangular footprint;
// SpawnPoint draws a whole-metre point inside it and drops it onto the ground below.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class PlayerSpawner : public Component {
public:
    Vector3 Offset{0, 1, 0};  // added to the ground point

    // x from [-trunc(sx/2), trunc(sx/2)), z likewise from the z scale, around the position,
    // then DetectGround.
    Vector3 SpawnPoint() const;
    // The point straight below `p` (at most 1000 m) plus Offset; `p` itself on no hit.
    Vector3 DetectGround(const Vector3& p) const;
};
