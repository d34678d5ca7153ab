/*
 * Turns attacks and interactions into physics queries and sends a named message to what they find.
 * The public shot, melee and interaction methods are mostly thin wrappers that pick a message and
 * a mode for Shoot, OverlapPass or InteractionRay; ShootRayOnce makes its own query. Those three
 * workers share member buffers, and a message handler may call back into the component while a
 * buffer is being read. Each worker therefore opens a BusyScope first and switches to a local
 * buffer when nested. The boolean results tell whether a message was sent or, for OverlapTest,
 * whether one would be.
 */
#include "characters/FPSRayActive.h"

#include <algorithm>

#include "characters/DamagePackage.h"
#include "characters/SubtractiveRandom.h"
#include "platform/log/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// Marks the component busy for the life of the scope; a nested call sees it busy.
class BusyScope {
public:
    // The earlier flag is saved before it is overwritten, so the end of a nested scope puts back
    // true and the outer call keeps its claim on the buffers. Only the outermost scope clears the
    // flag, on whichever path the function returns.
    explicit BusyScope(bool& busy) : busy_(busy), was_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = was_; }
    bool nested() const { return was_; }

private:
    bool& busy_;
    bool was_;
};

DamagePackage MakePackage(const Vector3& position, const Vector3& direction, const Vector3& normal,
                          std::uint8_t damage, int id, std::uint8_t team) {
    DamagePackage pack;
    pack.Position = position;
    pack.Direction = direction;
    pack.Normal = normal;
    pack.Damage = damage;
    pack.ID = id;
    pack.Team = team;
    pack.DamageType = 0;
    return pack;
}

bool HasTag(const std::vector<std::string>& tags, const GameObject& obj) {
    return std::find(tags.begin(), tags.end(), obj.tag()) != tags.end();
}

}  // namespace

bool FPSRayActive::tagCheck(const GameObject& obj) const { return !HasTag(IgnoreTag, obj); }

bool FPSRayActive::tagDestroyerCheck(const GameObject& obj) const { return HasTag(DestroyerTag, obj); }

// Comparing roots covers parents and siblings as well as children: a hitbox or held item anywhere
// under the same root counts as the shooter.
bool FPSRayActive::IsOwnHierarchy(GameObject& obj) {
    if (&obj == &gameObject()) return true;
    const GameObject& root = obj.transform().root().gameObject();
    return &root == &transform().root().gameObject() || &root == &gameObject();
}

// ============================================================================
// Hit-scan shots
// ============================================================================

bool FPSRayActive::ShootRay(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                            std::uint8_t damage, float size, std::uint8_t hitmax, int id, std::uint8_t team) {
    return Shoot(ShotKind::Penetrating, "OnHit", origin, direction, num, spread, seed, damage, size, hitmax, id, team);
}

bool FPSRayActive::ShootRayTest(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread,
                                std::uint8_t seed, std::uint8_t damage, float size, std::uint8_t hitmax, int id,
                                std::uint8_t team) {
    return Shoot(ShotKind::Penetrating, "OnHitTest", origin, direction, num, spread, seed, damage, size, hitmax, id,
                 team);
}

bool FPSRayActive::ShootSingleRay(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread,
                                  std::uint8_t seed, std::uint8_t damage, float size, int id, std::uint8_t team) {
    // The 1 only fills the hitmax parameter, which the FirstHit branch does not read.
    return Shoot(ShotKind::FirstHit, "OnHit", origin, direction, num, spread, seed, damage, size, 1, id, team);
}

bool FPSRayActive::ShootSingleRayTest(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread,
                                      std::uint8_t seed, std::uint8_t damage, float size, int id, std::uint8_t team) {
    return Shoot(ShotKind::FirstHit, "OnHitTest", origin, direction, num, spread, seed, damage, size, 1, id, team);
}

bool FPSRayActive::Shoot(ShotKind kind, const char* message, const Vector3& origin, const Vector3& direction,
                         std::uint8_t num, std::uint8_t spread, std::uint8_t seed, std::uint8_t damage, float size,
                         std::uint8_t hitmax, int id, std::uint8_t team) {
    BusyScope busy(busy_);
    std::vector<RaycastHit> own;
    // The outer call may be looping over hits_ when a handler shoots again; refilling that vector
    // here would invalidate its loop.
    std::vector<RaycastHit>& hits = busy.nested() ? own : hits_;

    // Machines agree on the pellets because they start from the same seed, so the number and order
    // of the draws below must be the same everywhere. Seed 0 switches the spread off by shrinking
    // the range to nothing.
    SubtractiveRandom random(seed);
    const int s = seed == 0 ? 0 : spread;
    bool result = false;
    for (int pellet = 0; pellet < num; ++pellet) {
        // All three draws come before the cast, so what one pellet hits cannot shift the spread of
        // the next. With spread 20 each draw lies between -20 and 19, which moves the direction by
        // -0.020 to 0.019 per axis.
        const int x = random.Next(-s, s);
        const int y = random.Next(-s, s);
        const int z = random.Next(-s, s);
        const Vector3 d = direction + Vector3(static_cast<float>(x) * kSpreadStep, static_cast<float>(y) * kSpreadStep,
                                              static_cast<float>(z) * kSpreadStep);
        if (kind == ShotKind::FirstHit) {
            RaycastHit hit;
            if (!Physics::Raycast(origin, d, size, Physics::AllLayers, QueryTriggerInteraction::Ignore, hit) ||
                !hit.collider)
                continue;
            world().SendMessage(hit.collider->gameObject(), message,
                                MakePackage(hit.point, d, hit.normal, damage, id, team));
            result = true;
            continue;
        }
        // Nearest first (the physics query's order).
        Physics::RaycastAll(origin, d, hits, size, Physics::AllLayers, QueryTriggerInteraction::Ignore);
        int count = 0;
        for (const RaycastHit& hit : hits) {
            if (!hit.collider) continue;
            GameObject& obj = hit.collider->gameObject();
            if (!tagCheck(obj) || IsOwnHierarchy(obj)) continue;
            world().SendMessage(obj, message, MakePackage(hit.point, d, hit.normal, damage, id, team));
            result = true;
            // Counted after the delivery: with hitmax 2 the second accepted hit is still sent and
            // then ends the pellet, and a hitmax of 0 lets one hit through, as 1 is already above
            // it.
            if (++count >= hitmax) break;
            if (tagDestroyerCheck(obj)) break;
        }
    }
    return result;
}

bool FPSRayActive::ShootRayOnce(Vector3 origin, Vector3 direction, int id, std::uint8_t team) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, kShotOnceDistance, Physics::AllLayers, QueryTriggerInteraction::Ignore, hit) ||
        !hit.collider)
        return false;
    GameObject& obj = hit.collider->gameObject();
    // Only the nearest collider is considered. When it belongs to this very object the shot fails
    // rather than going on to what lies behind; child objects are not exempt, unlike in the
    // penetrating shots.
    if (&obj == &gameObject()) return false;
    world().SendMessage(obj, "OnHit", MakePackage(hit.point, direction, hit.normal, kShotOnceDamage, id, team));
    return true;
}

// ============================================================================
// Melee overlap
// ============================================================================

bool FPSRayActive::Overlap(Vector3 origin, Vector3 forward, std::uint8_t damage, float size, float dot, int id,
                           std::uint8_t team) {
    return OverlapPass(true, origin, forward, damage, size, dot, id, team);
}

bool FPSRayActive::OverlapTest(Vector3 origin, Vector3 forward, std::uint8_t damage, float size, float dot, int id,
                               std::uint8_t team) {
    return OverlapPass(false, origin, forward, damage, size, dot, id, team);
}

bool FPSRayActive::OverlapPass(bool deliver, const Vector3& origin, const Vector3& forward, std::uint8_t damage,
                               float size, float dot, int id, std::uint8_t team) {
    BusyScope busy(busy_);
    std::vector<Collider*> own;
    std::vector<Collider*>& colliders = busy.nested() ? own : colliders_;
    Physics::OverlapSphere(origin, size, colliders, Physics::AllLayers, QueryTriggerInteraction::Ignore);
    bool result = false;
    for (Collider* c : colliders) {
        if (!c) continue;
        GameObject& obj = c->gameObject();
        GameObject& root = obj.transform().root().gameObject();
        if (&obj == &gameObject() || &root == &gameObject()) continue;
        if (deliver) Log::Debug("Overlap hit " + root.name());
        const Vector3 position = c->transform().position();
        // The cone is judged by the collider's transform position, not by its nearest surface
        // point, so a large collider that reaches into the cone can still be left out. With a unit
        // forward, a dot of 0.5 accepts directions up to 60 degrees away from it. The comparison
        // below is negated so that a NaN product is rejected too.
        const Vector3 v = Math::Normalized(position - origin);
        if (!(Math::Dot(v, forward) >= dot)) continue;
        // The test variant stops at the first accepted collider, before anything is sent. Sharing
        // the checks above keeps its answer in step with the delivering pass.
        if (!deliver) return true;
        // An overlap yields no contact data, so the collider's position serves as the hit point.
        // The normal is v, which points from the attacker towards the target, the opposite way to
        // a surface normal facing the attacker.
        world().SendMessage(obj, "OnHit", MakePackage(position, forward, v, damage, id, team));
        result = true;
    }
    return result;
}

// ============================================================================
// Interaction rays
// ============================================================================

void FPSRayActive::CheckingRay(Vector3 origin, Vector3 direction) { InteractionRay("GetInfo", origin, direction, false); }

void FPSRayActive::ActiveRay(Vector3 origin, Vector3 direction) { InteractionRay("Pickup", origin, direction, true); }

void FPSRayActive::ActiveLocalRay(Vector3 origin, Vector3 direction) {
    InteractionRay("PickupLocal", origin, direction, true);
}

void FPSRayActive::InteractionRay(const char* message, const Vector3& origin, const Vector3& direction, bool withSelf) {
    BusyScope busy(busy_);
    std::vector<RaycastHit> own;
    std::vector<RaycastHit>& hits = busy.nested() ? own : hits_;
    Physics::RaycastAll(origin, direction, hits, kInteractionDistance, Physics::AllLayers,
                        QueryTriggerInteraction::Collide);
    GameObject* self = &gameObject();
    // There is no tag check, self check or early exit: a collider behind another one still gets
    // the message, and an object with two colliders on the ray gets it twice.
    for (const RaycastHit& hit : hits) {
        if (!hit.collider) continue;
        if (withSelf) world().SendMessage(hit.collider->gameObject(), message, self);
        else world().SendMessage(hit.collider->gameObject(), message);
    }
}

KORVO_COMPONENT(FPSRayActive, Base<Component>(), Field("IgnoreTag", &FPSRayActive::IgnoreTag),
                Field("DestroyerTag", &FPSRayActive::DestroyerTag))
