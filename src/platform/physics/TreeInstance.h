#pragma once
// One tree painted on a terrain. `position` is relative to the terrain: 0 to 1 on each axis,
// scaled axis by axis by the terrain's size and added to the terrain's position.

#include "platform/math/Math.h"
#include "platform/scene/FieldCodec.h"

struct TreeInstance {
    Vector3 position{0};
    int prototypeIndex = 0;  // into TerrainCollider::treePrototypes
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    bool operator==(const TreeInstance&) const = default;
};
KORVO_DECLARE_RECORD(TreeInstance);
