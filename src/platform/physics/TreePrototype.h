#pragma once
// A kind of terrain tree: the upright capsule that collides for each of its instances, from
// the tree's base up (`radius` scaled by the instance's widthScale, `height` by heightScale).

#include "platform/scene/FieldCodec.h"

struct TreePrototype {
    float radius = 0.3f;
    float height = 6.0f;
};
KORVO_DECLARE_RECORD(TreePrototype);
