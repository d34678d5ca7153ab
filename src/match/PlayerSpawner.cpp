/*
 * Turns a marker's scale into a random point around it and settles that point on whatever a
 * downward ray hits.
 */
#include "match/PlayerSpawner.h"

#include "platform/math/Random.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

Vector3 PlayerSpawner::SpawnPoint() const {
    const Vector3 scale = transform().localScale();
    // Truncation keeps offsets whole: a scale of 5 gives a half of 2, so x is drawn from -2 to 1.
    const int halfX = static_cast<int>(scale.x / 2.0f);
    const int halfZ = static_cast<int>(scale.z / 2.0f);
    const int x = Random::Range(-halfX, halfX);
    const int z = Random::Range(-halfZ, halfZ);
    return DetectGround(transform().position() + Vector3(static_cast<float>(x), 0.0f, static_cast<float>(z)));
}

Vector3 PlayerSpawner::DetectGround(const Vector3& p) const {
    RaycastHit hit;
    if (Physics::Raycast(p, Vector3(0, -1, 0), hit, 1000.0f)) return hit.point + Offset;
    return p;
}

KORVO_COMPONENT(PlayerSpawner, Field("Offset", &PlayerSpawner::Offset))
