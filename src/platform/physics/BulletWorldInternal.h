#pragma once
// Internal to platform/physics: the small helpers that the parts of BulletWorld share
// (BulletWorld.cpp: records, shapes, bodies; BulletSync.cpp: transform sync;
// BulletEvents.cpp: the step and its callbacks; BulletQueries.cpp: queries and sweeps).

#include "platform/physics/BulletWorld.h"

namespace BulletInternal {

inline constexpr float kFriction = 0.6f;
inline constexpr float kMinExtent = 1e-4f;

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

inline bool IsConvex(Collider::Kind kind) {
    return kind == Collider::Kind::Box || kind == Collider::Kind::Sphere || kind == Collider::Kind::Capsule;
}

// Whether `owner` (a record's nearest controller) is `controller` or below it.
inline bool UnderController(const ColliderRecord* owner, const ColliderRecord* controller) {
    for (; owner; owner = owner->controller)
        if (owner == controller) return true;
    return false;
}

struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

// World position, rotation and scale in one walk up the parent chain (a sync visits every
// collider, so this is the hot loop of a moving world).
inline Pose PoseOf(const Transform& t) {
    Pose p{t.localPosition(), t.localRotation(), t.localScale()};
    for (const Transform* parent = t.parent(); parent; parent = parent->parent()) {
        p.position = parent->localRotation() * (parent->localScale() * p.position) + parent->localPosition();
        p.rotation = parent->localRotation() * p.rotation;
        p.scale = parent->localScale() * p.scale;
    }
    return p;
}

}  // namespace BulletInternal
