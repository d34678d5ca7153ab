#pragma once
// The ray component of every character: turns an attack or an interaction into physics
// queries and named messages. It decides nothing about damage; receivers react in their own
// components. The character core calls it on every machine when an attack is relayed, so
// every machine casts the same rays and only the server's run changes hit points.
//
//   hit-scan shots  seeded spread (SubtractiveRandom) and penetration; "OnHit" / "OnHitTest"
//                   with a DamagePackage. Trigger volumes are left out.
//   melee overlap   "OnHit" to every collider in a cone in front of the attacker; no triggers.
//   interaction     "Pickup" (server) / "PickupLocal" (owning client) with the character's
//                   object (GameObject*) as argument, and "GetInfo" (no argument) for what the
//                   player looks at; these include trigger volumes (touch zones).
// A zero-length or non-finite direction casts nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Component.h"

class Collider;

class FPSRayActive : public Component {
public:
    std::vector<std::string> IgnoreTag{"Player"};    // passed through by hit-scan shots
    std::vector<std::string> DestroyerTag{"Finish"};  // stops a ray after taking its hit

    static constexpr float kSpreadStep = 0.001f;         // direction change per spread unit
    static constexpr float kInteractionDistance = 3.0f;  // metres
    static constexpr float kShotOnceDistance = 100.0f;
    static constexpr std::uint8_t kShotOnceDamage = 50;

    // `num` pellets, each d = direction + (x, y, z) × 0.001 with x, y, z drawn in [−s, s) from
    // a generator seeded with `seed` (s = spread, or 0 when seed is 0). Along each pellet, up to
    // `size` metres and nearest first, every accepted hit gets "OnHit"; the pellet ends after
    // `hitmax` hits or at an object tagged with a DestroyerTag. Hits on objects tagged with an
    // IgnoreTag and on the shooter's own hierarchy are skipped without counting.
    bool ShootRay(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                  std::uint8_t damage, float size, std::uint8_t hitmax, int id, std::uint8_t team);
    // As ShootRay, sending "OnHitTest" (crosshair and effect, no damage).
    bool ShootRayTest(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                      std::uint8_t damage, float size, std::uint8_t hitmax, int id, std::uint8_t team);
    // Per pellet only the first hit counts, with no tag, self or hitmax checks.
    bool ShootSingleRay(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                        std::uint8_t damage, float size, int id, std::uint8_t team);
    bool ShootSingleRayTest(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread,
                            std::uint8_t seed, std::uint8_t damage, float size, int id, std::uint8_t team);
    // One ray without spread: the first hit within 100 m, unless it is this object, takes 50.
    bool ShootRayOnce(Vector3 origin, Vector3 direction, int id, std::uint8_t team);

    // "OnHit" to every collider within `size` of `origin` whose direction v from the origin
    // has v · forward ≥ dot, except this object and objects whose root is this object.
    bool Overlap(Vector3 origin, Vector3 forward, std::uint8_t damage, float size, float dot, int id, std::uint8_t team);
    // Whether Overlap would hit something; delivers nothing.
    bool OverlapTest(Vector3 origin, Vector3 forward, std::uint8_t damage, float size, float dot, int id,
                     std::uint8_t team);

    // Every collider within 3 m along the ray gets "GetInfo".
    void CheckingRay(Vector3 origin, Vector3 direction);
    // Every collider within 3 m along the ray gets "Pickup" with this object; unfiltered.
    void ActiveRay(Vector3 origin, Vector3 direction);
    // The same with "PickupLocal".
    void ActiveLocalRay(Vector3 origin, Vector3 direction);

    // False when obj's tag is one of IgnoreTag.
    bool tagCheck(const GameObject& obj) const;
    // True when obj's tag is one of DestroyerTag.
    bool tagDestroyerCheck(const GameObject& obj) const;

private:
    enum class ShotKind { Penetrating, FirstHit };
    bool Shoot(ShotKind kind, const char* message, const Vector3& origin, const Vector3& direction, std::uint8_t num,
               std::uint8_t spread, std::uint8_t seed, std::uint8_t damage, float size, std::uint8_t hitmax, int id,
               std::uint8_t team);
    bool IsOwnHierarchy(GameObject& obj);
    bool OverlapPass(bool deliver, const Vector3& origin, const Vector3& forward, std::uint8_t damage, float size,
                     float dot, int id, std::uint8_t team);
    void InteractionRay(const char* message, const Vector3& origin, const Vector3& direction, bool withSelf);

    // Reused result buffers; a query made from inside a hit handler of this component (a
    // nested call) uses a buffer of its own instead.
    std::vector<RaycastHit> hits_;
    std::vector<Collider*> colliders_;
    bool busy_ = false;
};
