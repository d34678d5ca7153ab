#include "match/AirplaneSpawner.h"

#include <cmath>

#include "platform/math/Random.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

Vector2 AirplaneSpawner::RandomOnUnitCircle2(float radius) {
    // A point inside the unit disc, pushed out to unit length; the centre itself (which has
    // no direction) is drawn again.
    for (int tries = 0; tries < 16; ++tries) {
        const Vector2 p(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f));
        const float length = std::sqrt(p.x * p.x + p.y * p.y);
        if (length > 1e-4f && length <= 1.0f) return p / length * radius;
    }
    return Vector2(radius, 0.0f);
}

Vector3 AirplaneSpawner::SpawnPoint() const {
    const Vector2 c = RandomOnUnitCircle2(transform().localScale().x);
    return transform().position() + Vector3(c.x, 0.0f, c.y) + Offset;
}

KORVO_COMPONENT(AirplaneSpawner, Field("Offset", &AirplaneSpawner::Offset))
