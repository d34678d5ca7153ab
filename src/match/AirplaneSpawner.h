#pragma once
// The launch circle of the drop flight: its position is the centre, its x scale the radius.

#include "platform/scene/Component.h"

class AirplaneSpawner : public Component {
public:
    Vector3 Offset{0, 1, 0};  // added to every launch point

    // A point of the launch circle (own position + a random direction at the radius) + Offset.
    Vector3 SpawnPoint() const;
    // A uniformly random direction at distance `radius`.
    static Vector2 RandomOnUnitCircle2(float radius);
};
