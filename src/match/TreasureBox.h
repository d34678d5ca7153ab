#pragma once
// A destructible loot box: when the damage model kills it, the server may leave one item from
// Item behind (DropRate 1 always, 0 about one time in a hundred), on the ground below it.

#include <vector>

#include "characters/DamageManager.h"
#include "platform/scene/FieldCodec.h"

class TreasureBox : public DamageManager {
public:
    float DropRate = 1.0f;
    std::vector<TemplateRef> Item;
    Vector3 Offset{0, 0.1f, 0};

    // Server: maybe drops one item.
    void Spawn();
    Vector3 DetectGround(Vector3 p) const;

protected:
    void OnThisThingDead() override;
};
