/*
 * Deals its area damage once, at start, then leaves the object alive for Duration. Explode gathers
 * the colliders in the sphere, casts a ray from the centre at each, and works through the hits on
 * that ray in order: push the attached body, send the package, stop at a blocker. The two member
 * vectors are the query results that Explode refills.
 */
#include "characters/Explosion.h"

#include <algorithm>

#include "characters/DamagePackage.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

bool Explosion::tagDestroyerCheck(const std::string& tag) const {
    return std::find(BlockerTag.begin(), BlockerTag.end(), tag) != BlockerTag.end();
}

void Explosion::Start() {
    Explode();
    world().Destroy(&gameObject(), Duration);
}

void Explosion::Explode() {
    const Vector3 p = transform().position();
    Physics::OverlapSphere(p, Radius, inRange_, Physics::AllLayers, QueryTriggerInteraction::Ignore);
    // Hit handlers may destroy objects (at the end of the frame) but never free a collider now;
    // handles still guard each entry, as a handler may deactivate a hitbox's object.
    std::vector<Ref<Collider>> targets(inRange_.begin(), inRange_.end());
    // A target only supplies the direction and length of a ray; the damage goes to whatever that
    // ray meets. An object crossed by the rays of two targets is therefore pushed and hit once for
    // each.
    for (const Ref<Collider>& target : targets) {
        const Collider* c = target.Get();
        if (!c) continue;
        const Vector3 towards = c->transform().position() - p;
        const float dist = Math::Magnitude(towards);
        const Vector3 dir = Math::Normalized(towards);
        // Nearest first; a zero direction (a collider at the centre) casts nothing.
        Physics::RaycastAll(p, dir, hits_, dist, Physics::AllLayers, QueryTriggerInteraction::Ignore);
        for (const RaycastHit& h : hits_) {
            if (!h.collider) continue;
            if (Rigidbody* body = h.collider->attachedRigidbody())
                body->AddExplosionForce(Force, p, Radius, kUpwardsModifier, ForceMode::Force);
            DamagePackage pack;
            pack.Position = h.point;
            pack.Direction = dir * Force;
            pack.Normal = h.normal;
            pack.Damage = Damage;
            pack.ID = OwnerID.Get();
            pack.Team = IgnoreTeam ? OwnerTeam.Get() : 0;
            pack.DamageType = 0;
            GameObject& hitObject = h.collider->gameObject();
            world().SendMessage(hitObject, "OnHit", pack);
            // Tested after the delivery, so the blocker takes the hit itself. With a blocker at
            // distance 4 and a crate at 7 on one ray, the crate gets nothing from this ray.
            if (tagDestroyerCheck(hitObject.tag())) break;
        }
    }
}

KORVO_COMPONENT(Explosion, Base<DamageBase>(), Field("IgnoreTeam", &Explosion::IgnoreTeam),
                Field("Duration", &Explosion::Duration), Field("Force", &Explosion::Force),
                Field("Radius", &Explosion::Radius), Field("Damage", &Explosion::Damage),
                Field("BlockerTag", &Explosion::BlockerTag))
