#pragma once
// A ladder: a trigger volume (a collider marked as trigger on the same object). Every physics
// step a player character stays inside it, it climbs with the controller's forward input as
// its speed: forward goes up, back goes down, and the motor drops gravity and jumping while
// it climbs.

#include "platform/scene/Component.h"

class Ladder : public Component {
public:
    void OnTriggerStay(Collider& other) override;
};
