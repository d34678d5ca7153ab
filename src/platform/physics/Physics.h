#pragma once
// Physics queries on the current world (World::Current()); see PhysicsWorld for the rules.
// Layer masks: bit i = layer i (LayerMask::GetMask). Triggers are left out unless asked for.
// A zero-length, non-finite or otherwise unusable direction casts nothing; a negative or NaN
// distance finds nothing; infinite distances are cut at PhysicsWorld::kMaxRayDistance.

#include <vector>

#include "platform/math/Math.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/QueryTriggerInteraction.h"
#include "platform/physics/RaycastHit.h"

class Collider;

class Physics {
public:
    static constexpr float Infinity = 1e30f;
    static constexpr int AllLayers = LayerMask::Everything;

    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                        QueryTriggerInteraction triggers, RaycastHit& hit);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = AllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = AllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    // Every hit, nearest first. The returned list is a buffer of the world reused by the
    // next RaycastAll: code that may cast again while walking it (a hit handler) passes its
    // own vector to the second form.
    static const std::vector<RaycastHit>& RaycastAll(const Vector3& origin, const Vector3& direction,
                                                     float maxDistance = Infinity, int layerMask = AllLayers,
                                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static int RaycastAll(const Vector3& origin, const Vector3& direction, std::vector<RaycastHit>& hits,
                          float maxDistance = Infinity, int layerMask = AllLayers,
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    // The same buffer rule as RaycastAll.
    static const std::vector<Collider*>& OverlapSphere(const Vector3& center, float radius, int layerMask = AllLayers,
                                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static int OverlapSphere(const Vector3& center, float radius, std::vector<Collider*>& colliders,
                             int layerMask = AllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = Infinity, int layerMask = AllLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                            RaycastHit& hit, float maxDistance = Infinity, int layerMask = AllLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
    static void SyncTransforms();
};
