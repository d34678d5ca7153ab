// BulletWorld, queries: rays (first and all hits), sphere overlaps, convex casts, and the
// character controller's capsule sweeps, push-out and surface probe.

#include "platform/physics/BulletWorld.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/log/Log.h"
#include "platform/physics/BulletWorldInternal.h"
#include "platform/physics/CapsuleTriangleSweep.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

using namespace BulletInternal;

namespace {
// PenetrationPush compares the deepest contact with this: an overlap of 0.001 gives no push, one
// of 0.005 gives a push of the full 0.005, not just the part above the slop.
constexpr float kPenetrationSlop = 0.002f;  // deeper overlaps are pushed out of
}  // namespace

// ============================================================================
// Queries
// ============================================================================

namespace {

int TreeOf(const btCollisionObject* o, int child) { return BulletWorld::TreeIndexOf(o, child); }

// A null record is refused, so the callbacks can pass the result of ResolveRecord straight in.
bool Accepts(const ColliderRecord* rec, int layerMask, bool triggers) {
    if (!rec || (rec->trigger && !triggers)) return false;
    const int layer = rec->collider->gameObject().layer();
    // The shift binds before the &: layer 3 with mask 8 gives 8 >> 3 = 1, so it passes. The mask
    // is shifted as unsigned so that -1, all layers, fills with zeros. The layer must lie in 0 to
    // 31, as a larger shift is undefined.
    return (static_cast<unsigned>(layerMask) >> static_cast<unsigned>(layer) & 1u) != 0;
}

// Broad test on a Bullet object: bodies are judged per child once hit.
bool AcceptsObject(const btCollisionObject* o, int layerMask, bool triggers) {
    // The children of one body can sit on different layers, so no single answer fits the object.
    // The callbacks call Accepts again in addSingleResult, once the child is known.
    if (static_cast<NativeKind>(o->getUserIndex()) == NativeKind::Body) return true;
    return Accepts(static_cast<const ColliderRecord*>(o->getUserPointer()), layerMask, triggers);
}

// The compound child a hit names (bodies and tree compounds), or -1.
int ChildOf(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) {
    // Bullet puts the child index of a compound into m_triangleIndex, but for a mesh or height
    // field the same field holds a triangle number. Without the check on the kind, triangle 7
    // would be looked up as child 7. Shapes that have no parts come with a null info.
    const auto kind = static_cast<NativeKind>(o->getUserIndex());
    if ((kind != NativeKind::Body && kind != NativeKind::Tree) || !info) return -1;
    return info->m_triangleIndex;
}

// Passed by value into the query callbacks, which apply it twice: to the whole object in
// needsCollision and to the resolved collider in addSingleResult.
struct QueryFilter {
    int layerMask;
    bool triggers;
};

// Keeps the nearest accepted hit. Bullet skips what lies beyond m_closestHitFraction, so lowering
// it shortens the ray, and returning it unchanged for a refused hit leaves whatever lies behind
// still reachable.
struct ClosestRay : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    btVector3 normal;
    // Stays null until a hit is accepted, which is how Raycast tells a miss.
    Collider* collider = nullptr;
    int tree = -1;
    explicit ClosestRay(QueryFilter f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return AcceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter.layerMask, filter.triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // A ray starting inside a collider does not see it.
        if (r.m_hitFraction <= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        const int child = ChildOf(r.m_collisionObject, r.m_localShapeInfo);
        const ColliderRecord* rec = BulletWorld::ResolveRecord(r.m_collisionObject, child);
        // Has to run before m_closestHitFraction is lowered, or a body's child on a masked-out
        // layer would hide the colliders behind it.
        if (!Accepts(rec, filter.layerMask, filter.triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        // Only the rotation is applied, because a normal is a direction and must not pick up the
        // object's position.
        normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        collider = rec->collider;
        tree = TreeOf(r.m_collisionObject, child);
        return m_closestHitFraction;
    }
};

}  // namespace

// The direction must have length 1, since distances are taken as fraction times distance: a
// fraction of 0.25 on a ray of 10 gives 2.5. On a miss it returns false and leaves hit untouched.
bool BulletWorld::Raycast(const Vector3& from, const Vector3& unitDir, float distance, int layerMask, bool triggers,
                          RaycastHit& hit) {
    EnsureSynced();
    ClosestRay cb({layerMask, triggers});
    const btVector3 a = ToBt(from), b = ToBt(from + unitDir * distance);
    world_->rayTest(a, b, cb);
    if (!cb.collider) return false;
    hit.distance = cb.m_closestHitFraction * distance;
    hit.point = from + unitDir * hit.distance;
    hit.normal = Math::Normalized(FromBt(cb.normal));
    // A ray can strike a mesh triangle from behind. Turning the normal against the ray gives
    // callers the side that was hit, whichever way the triangle is wound.
    if (Math::Dot(hit.normal, unitDir) > 0) hit.normal = -hit.normal;
    hit.collider = cb.collider;
    hit.treeIndex = cb.tree;
    return true;
}

namespace {

// Gathers a hit for each part along the ray instead of the nearest alone. m_closestHitFraction is
// never lowered here, so the ray keeps its full length and near colliders do not hide far ones.
// Entries are in the order Bullet finds them, and RaycastAll sorts them.
template <class RawHit>
struct AllRays : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    // Refers to the caller's vector, which must be empty at the start: old entries would be taken
    // for parts already hit.
    std::vector<RawHit>& hits;
    AllRays(QueryFilter f, std::vector<RawHit>& out) : filter(f), hits(out) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return AcceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter.layerMask, filter.triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction <= 0) return m_closestHitFraction;
        const int child = ChildOf(r.m_collisionObject, r.m_localShapeInfo);
        // One hit per collider part: the nearest (where the ray enters a mesh).
        for (RawHit& h : hits) {
            // A part is known by its object and child together, so two children of one body give
            // two hits while two triangles of one mesh share an entry.
            if (h.object != r.m_collisionObject || h.child != child) continue;
            // If a mesh is struck at 0.6 and then at 0.2, the entry ends with 0.2 and the normal
            // belonging to it. The fraction and normal must change together.
            if (r.m_hitFraction < h.fraction) {
                h.fraction = r.m_hitFraction;
                h.normal = normalInWorldSpace ? r.m_hitNormalLocal
                                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            }
            // The entry passed Accepts when it was added, so the record need not be resolved
            // again.
            return m_closestHitFraction;
        }
        ColliderRecord* rec = BulletWorld::ResolveRecord(r.m_collisionObject, child);
        if (!Accepts(rec, filter.layerMask, filter.triggers)) return m_closestHitFraction;
        hits.push_back({r.m_collisionObject, child, rec->collider, TreeOf(r.m_collisionObject, child), r.m_hitFraction,
                        normalInWorldSpace ? r.m_hitNormalLocal
                                           : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal});
        return m_closestHitFraction;
    }
};

}  // namespace

// Fills hits nearest first and returns their number, 0 if the ray meets nothing. The raw hits go
// through the member rawHits_, which each call clears, so two calls must not overlap on one world.
int BulletWorld::RaycastAll(const Vector3& from, const Vector3& unitDir, float distance, int layerMask, bool triggers,
                            std::vector<RaycastHit>& hits) {
    hits.clear();
    EnsureSynced();
    rawHits_.clear();
    AllRays<RawHit> cb({layerMask, triggers}, rawHits_);
    world_->rayTest(ToBt(from), ToBt(from + unitDir * distance), cb);
    // Sorted by fraction before the conversion, so that hits can be filled in one pass in its
    // final order.
    std::sort(rawHits_.begin(), rawHits_.end(), [](const RawHit& a, const RawHit& b) { return a.fraction < b.fraction; });
    for (const RawHit& h : rawHits_) {
        RaycastHit& out = hits.emplace_back();
        out.distance = h.fraction * distance;
        out.point = from + unitDir * out.distance;
        out.normal = Math::Normalized(FromBt(h.normal));
        if (Math::Dot(out.normal, unitDir) > 0) out.normal = -out.normal;
        out.collider = h.collider;
        out.treeIndex = h.tree;
    }
    return static_cast<int>(hits.size());
}

namespace {

// Turns contact points into a list of distinct colliders. Bullet may report the query sphere as
// either side of a pair, so self is used to find which side is the other object.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* self;
    std::vector<Collider*>& out;
    OverlapCollector(QueryFilter f, const btCollisionObject* s, std::vector<Collider*>& o) : filter(f), self(s), out(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return AcceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter.layerMask, filter.triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // The distance is negative for an overlap and positive for a gap. A gap of up to 0.0001
        // still counts as touching.
        if (cp.getDistance() > 1e-4f) return 0;
        const bool firstIsSelf = w0->getCollisionObject() == self;
        const btCollisionObject* other = firstIsSelf ? w1->getCollisionObject() : w0->getCollisionObject();
        const auto kind = static_cast<NativeKind>(other->getUserIndex());
        // The index must come from the other object's side: index1 if the sphere is first, index0
        // if it is second. For kinds without children it would name a triangle, so -1 is used.
        const int child = kind == NativeKind::Body || kind == NativeKind::Tree ? (firstIsSelf ? index1 : index0) : -1;
        ColliderRecord* rec = BulletWorld::ResolveRecord(other, child);
        if (!Accepts(rec, filter.layerMask, filter.triggers)) return 0;
        // A collider can yield several contact points, and a body can have several children, so
        // each collider is searched for before it is added. The search is linear, and the list
        // keeps the order of discovery.
        if (std::find(out.begin(), out.end(), rec->collider) == out.end()) out.push_back(rec->collider);
        return 0;
    }
};

// Convex counterpart of ClosestRay: it keeps the nearest accepted hit whose surface faces against
// the motion.
struct ClosestConvex : btCollisionWorld::ConvexResultCallback {
    QueryFilter filter;
    btVector3 direction;
    btVector3 normal, point;
    Collider* collider = nullptr;
    int tree = -1;
    ClosestConvex(QueryFilter f, const btVector3& dir) : filter(f), direction(dir) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return AcceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter.layerMask, filter.triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // A fraction of 0 means the shape already touches or overlaps at the start. Such hits are
        // dropped, so a cast does not report what it begins in.
        if (r.m_hitFraction <= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(direction) >= 0) return m_closestHitFraction;  // touching at the start, moving away
        const int child = ChildOf(r.m_hitCollisionObject, r.m_localShapeInfo);
        const ColliderRecord* rec = BulletWorld::ResolveRecord(r.m_hitCollisionObject, child);
        if (!Accepts(rec, filter.layerMask, filter.triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = n;
        // Bullet's convex casts give this point in world space despite its name, so unlike the
        // normal it takes no transform.
        point = r.m_hitPointLocal;
        collider = rec->collider;
        tree = TreeOf(r.m_hitCollisionObject, child);
        return m_closestHitFraction;
    }
};

}  // namespace

// Reuses one scratch sphere and object for its calls, setting radius and position afresh each
// time. The result replaces the content of out, in no particular order.
int BulletWorld::OverlapSphere(const Vector3& center, float radius, int layerMask, bool triggers,
                               std::vector<Collider*>& out) {
    out.clear();
    EnsureSynced();
    // A zero or negative radius is raised to kMinExtent, so the query then acts as a test with a
    // tiny sphere.
    scratchSphere_->setUnscaledRadius(std::max(radius, kMinExtent));
    btTransform tr;
    tr.setIdentity();
    tr.setOrigin(ToBt(center));
    scratchObject_->setWorldTransform(tr);
    OverlapCollector cb({layerMask, triggers}, scratchObject_.get(), out);
    world_->contactTest(scratchObject_.get(), cb);
    return static_cast<int>(out.size());
}

// Both ends share one orientation, so the shape slides without turning. hit.distance is how far
// the shape's origin travels, while hit.point is the contact on the surface, so the point is
// generally not from + unitDir * distance. The direction must have length 1.
bool BulletWorld::ConvexCast(const btConvexShape& shape, const btQuaternion& orientation, const Vector3& from,
                             const Vector3& unitDir, float distance, int layerMask, bool triggers, RaycastHit& hit) {
    EnsureSynced();
    const btTransform a(orientation, ToBt(from)), b(orientation, ToBt(from + unitDir * distance));
    ClosestConvex cb({layerMask, triggers}, ToBt(unitDir));
    world_->convexSweepTest(&shape, a, b, cb);
    if (!cb.collider) return false;
    hit.distance = cb.m_closestHitFraction * distance;
    hit.point = FromBt(cb.point);
    // Needs no turning as in Raycast: ClosestConvex takes only normals that point against the
    // motion.
    hit.normal = Math::Normalized(FromBt(cb.normal));
    hit.collider = cb.collider;
    hit.treeIndex = cb.tree;
    return true;
}

// ============================================================================
// Character controllers
// ============================================================================

namespace {

// The character's own capsule, triggers, and whatever sits at or below the character.
bool IgnoredByController(const btCollisionObject* o, const ColliderRecord* self) {
    // The sweeps start inside the character's own capsule, which would otherwise block every move.
    if (o == self->object.get()) return true;
    switch (static_cast<NativeKind>(o->getUserIndex())) {
        case NativeKind::Collider:
        case NativeKind::Tree: {
            const auto* rec = static_cast<const ColliderRecord*>(o->getUserPointer());
            // The controller field is the stamp set by StampControllers in the transform sync, so
            // this test is only as fresh as the last stamping.
            return rec->trigger || UnderController(rec->controller, self);
        }
        // No trigger test is needed for a body: Attach keeps triggers out of the compound and
        // gives them objects of their own.
        case NativeKind::Body: return UnderController(static_cast<const BodyRecord*>(o->getUserPointer())->controller, self);
    }
    // Objects of any other kind do not block a character.
    return true;
}

// Differs from ClosestConvex in accepting a fraction of 0, so a capsule that starts against a wall
// and moves into it is stopped at once. It keeps the object and child, which SweepCapsule resolves
// to a collider after the sweep.
struct ControllerSweep : btCollisionWorld::ConvexResultCallback {
    const ColliderRecord* self;
    btVector3 direction;
    btVector3 normal, point;
    const btCollisionObject* object = nullptr;
    int child = -1;
    ControllerSweep(const ColliderRecord* s, const btVector3& dir) : self(s), direction(dir) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return !IgnoredByController(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // With two hits at the same fraction, the one reported first stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        // Must be in world space before it is compared with direction. Over a floor with normal
        // (0, 1, 0), a move along (1, 0, 0) gives a dot product of 0 and slides on, while a move
        // along (0, -1, 0) gives -1 and is stopped.
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Contacts the capsule slides along or leaves do not stop it.
        if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
        const int c = ChildOf(r.m_hitCollisionObject, r.m_localShapeInfo);
        // A hit with no record is dropped before it can shorten the sweep, as SweepCapsule has to
        // name a collider for what it returns.
        if (!BulletWorld::ResolveRecord(r.m_hitCollisionObject, c)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = n;
        point = r.m_hitPointLocal;
        object = r.m_hitCollisionObject;
        child = c;
        return m_closestHitFraction;
    }
};

// Finds the single deepest contact of the controller's object; shallower ones are forgotten.
struct ControllerPenetration : btCollisionWorld::ContactResultCallback {
    const ColliderRecord* self;
    bool skipTerrain, skipStatic;
    // Starts at 0 and only ever falls, so contacts with a gap are passed over and the value
    // remains 0 if nothing overlaps.
    float deepest = 0;
    btVector3 normal{0, 0, 0};
    ControllerPenetration(const ColliderRecord* s, bool noTerrain, bool noStatic)
        : self(s), skipTerrain(noTerrain), skipStatic(noStatic) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Kinematic bodies carry the static flag too, and code moves them: they stay in.
        if (skipStatic && o->isStaticObject() && !o->isKinematicObject()) return false;
        if (skipTerrain && o->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE) return false;
        return !IgnoredByController(o, self);
    }
    // With contacts at -0.01 and -0.03 the second wins. The normal is turned if needed so that it
    // points from the other object towards the character, which makes it the direction to push.
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float d = cp.getDistance();
        if (d >= deepest) return 0;
        deepest = d;
        // m_normalWorldOnB points from the second object towards the first.
        normal = w0->getCollisionObject() == self->object.get() ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        return 0;
    }
};

}  // namespace

namespace {

// Bullet widens a height field's cell range by a cell on every side before it casts against
// each triangle; for a character's short sweeps most of those triangles are nowhere near. This
// drops the triangles whose box misses the swept box before the exact cast.
struct CulledTriangles : btTriangleCallback {
    btTriangleCallback& inner;
    // In the height field's own space, as are the triangles compared with it.
    btVector3 min, max;
    CulledTriangles(btTriangleCallback& next, const btVector3& lo, const btVector3& hi) : inner(next), min(lo), max(hi) {}
    // Two boxes are apart as soon as they are apart on one axis: with a swept box from 0 to 1 in
    // x, a triangle from 1.5 to 2 is dropped without looking at y or z. The test may let through a
    // triangle that the sweep misses, which the exact cast then sorts out.
    void processTriangle(btVector3* t, int partId, int triangleIndex) override {
        for (int axis = 0; axis < 3; ++axis) {
            const btScalar lo = btMin(t[0][axis], btMin(t[1][axis], t[2][axis]));
            const btScalar hi = btMax(t[0][axis], btMax(t[1][axis], t[2][axis]));
            // The comparisons are strict, so a triangle that just touches the box is kept.
            if (hi < min[axis] || lo > max[axis]) return;
        }
        inner.processTriangle(t, partId, triangleIndex);
    }
};

// Reports a triangle cast's hits to a convex-sweep result callback, as Bullet's own sweep does.
struct TriangleSweepBridge : btTriangleConvexcastCallback {
    btCollisionWorld::ConvexResultCallback& result;
    const btCollisionObject* object;
    TriangleSweepBridge(const btConvexShape* cast, const btTransform& from, const btTransform& to,
                        btCollisionWorld::ConvexResultCallback& r, const btCollisionObject* o, btScalar margin)
        : btTriangleConvexcastCallback(cast, from, to, o->getWorldTransform(), margin), result(r), object(o) {}
    btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int partId,
                       int triangleIndex) override {
        // SweepBroadphase sets m_hitFraction once, before the triangles are walked, so each hit is
        // compared here with the nearest one the result holds by now.
        if (fraction > result.m_closestHitFraction) return fraction;
        // The hit carries a pointer to this local, so a result callback may read it during
        // addSingleResult but must not keep it.
        btCollisionWorld::LocalShapeInfo info{partId, triangleIndex};
        btCollisionWorld::LocalConvexResult hit(object, &info, normal, point, fraction);
        return result.addSingleResult(hit, true);
    }
};

// A capsule's exact sweep against height-field triangles (see CapsuleTriangleSweep), in the
// field's space; hits go to the result in world space, as the convex cast's would.
struct TriangleCapsuleSweep : btTriangleCallback {
    btVector3 a, b, motion;
    btScalar radius;
    btCollisionWorld::ConvexResultCallback& result;
    const btCollisionObject* object;
    TriangleCapsuleSweep(const btVector3& endA, const btVector3& endB, btScalar r, const btVector3& move,
                         btCollisionWorld::ConvexResultCallback& res, const btCollisionObject* o)
        : a(endA), b(endB), motion(move), radius(r), result(res), object(o) {}
    // The fraction goes in as the nearest hit so far and is read back as this triangle's. The
    // result callback still has the last word and may refuse the contact, for instance when the
    // capsule only slides along it.
    void processTriangle(btVector3* t, int partId, int triangleIndex) override {
        CapsuleTriangleContact contact;
        contact.fraction = result.m_closestHitFraction;
        if (!SweepCapsuleTriangle(a, b, radius, motion, t, contact)) return;
        const btTransform& toWorld = object->getWorldTransform();
        btCollisionWorld::LocalShapeInfo info{partId, triangleIndex};
        // The normal is only rotated to world space, while the point takes the whole transform.
        btCollisionWorld::LocalConvexResult hit(object, &info, toWorld.getBasis() * contact.normal, toWorld * contact.point,
                                                contact.fraction);
        result.addSingleResult(hit, true);
    }
};

// Bullet's convex sweep, with the height-field case culled (see CulledTriangles).
struct SweepBroadphase : btBroadphaseRayCallback {
    // SweepCapsule hands this to the broadphase ray test, which calls process for the objects
    // whose boxes the widened ray meets. Shape and result are held by reference and must outlive
    // the sweep.
    const btConvexShape& shape;
    btTransform from, to;
    btCollisionWorld::ConvexResultCallback& result;
    // An upright capsule's half segment, when its height-field case is solved in closed form.
    btScalar capsuleHalfSegment = -1;
    SweepBroadphase(const btConvexShape& s, const btTransform& a, const btTransform& b, btCollisionWorld::ConvexResultCallback& r)
        : shape(s), from(a), to(b), result(r) {
        const btVector3 delta = to.getOrigin() - from.getOrigin();
        // A sweep too short to have a direction gets a zero vector, as normalizing it would divide
        // by about zero.
        const btVector3 dir = delta.fuzzyZero() ? btVector3(0, 0, 0) : delta.normalized();
        for (int i = 0; i < 3; ++i) {
            // These fields are what Bullet's tree walk reads to test boxes. For a delta of (0, -2,
            // 0) the inverse direction is -1 in y and BT_LARGE_FLOAT in x and z, only the y sign
            // is set, and m_lambda_max becomes 2, the length of the sweep.
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(delta);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        // No hit can come before fraction 0, so the remaining objects are skipped.
        if (result.m_closestHitFraction == 0) return false;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // The broadphase knows only boxes, so the result's own filter must be asked before the
        // costly cast.
        if (!result.needsCollision(object->getBroadphaseHandle())) return true;
        const btCollisionShape* target = object->getCollisionShape();
        if (target->getShapeType() != TERRAIN_SHAPE_PROXYTYPE) {
            // Shapes other than height fields take Bullet's normal sweep, with no penetration
            // allowed.
            btCollisionWorld::objectQuerySingle(&shape, from, to, object, target, object->getWorldTransform(), result, 0);
            return true;
        }
        const auto* field = static_cast<const btConcaveShape*>(target);
        // processAllTriangles takes its box in the field's own space, so the whole sweep is
        // brought there.
        const btTransform toLocal = object->getWorldTransform().inverse();
        const btVector3 a = toLocal * from.getOrigin(), b = toLocal * to.getOrigin();
        btVector3 boxMin, boxMax;
        // The transform has a rotation but no origin, so the box is relative to the shape's centre
        // and can be added to both ends of the path.
        shape.getAabb(btTransform(toLocal.getBasis() * to.getBasis()), boxMin, boxMax);
        // The box covers the whole path: a centre going from y = 5 to y = 3 with a shape reaching
        // 1 up and down gives 2 to 6.
        btVector3 lo = a, hi = a;
        lo.setMin(b);
        hi.setMax(b);
        lo += boxMin;
        hi += boxMax;
        if (capsuleHalfSegment >= 0) {
            // Half the capsule's inner segment, turned into the field's space; centre minus and
            // plus this vector are the segment's two ends.
            const btVector3 axis = toLocal.getBasis() * (from.getBasis() * btVector3(0, capsuleHalfSegment, 0));
            // Valid only because capsuleHalfSegment is set by SweepCapsule, whose shape is a
            // capsule. Setting it for another shape would make this cast undefined.
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            // The field's margin is added to the radius, so the surface is as thick here as in the
            // general cast below, which is given the same margin.
            TriangleCapsuleSweep cast(a - axis, a + axis, capsule.getRadius() + field->getMargin(), b - a, result, object);
            CulledTriangles culled(cast, lo, hi);
            field->processAllTriangles(&culled, lo, hi);
            return true;
        }
        // Unlike the closed form, this cast takes world transforms and gets the field's placement
        // from the object. Only the culling box is local.
        TriangleSweepBridge cast(&shape, from, to, result, object, field->getMargin());
        // Starts from what earlier objects left, so triangles beyond the nearest hit so far are
        // not reported.
        cast.m_hitFraction = result.m_closestHitFraction;
        cast.m_allowedPenetration = 0;
        CulledTriangles culled(cast, lo, hi);
        field->processAllTriangles(&culled, lo, hi);
        return true;
    }
};

}  // namespace

// Sweeps an upright capsule between two centres. It does not call EnsureSynced, so objects are met
// where they were last placed. Read hit only when this returns true.
bool BulletWorld::SweepCapsule(const Vector3& from, const Vector3& to, float radius, float height,
                               const ColliderRecord& self, RaycastHit& hit) {
    const Vector3 delta = to - from;
    const float length = Math::Magnitude(delta);
    // Written as a negation so that a NaN length is refused too, along with moves too short to
    // have a direction.
    if (!(length > 1e-6f)) return false;
    // Bullet wants the length of the middle part alone: height 2 and radius 0.5 give 1. A height
    // below twice the radius gives 0, which is a sphere.
    const btCapsuleShape capsule(radius, std::max(0.0f, height - 2.0f * radius));
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(ToBt(from));
    b.setOrigin(ToBt(to));
    ControllerSweep cb(&self, ToBt(delta / length));
    SweepBroadphase sweep(capsule, a, b, cb);
    // Compared with exact zero, so the slightest sideways part makes the sweep count as not
    // vertical.
    const bool vertical = delta.x == 0 && delta.z == 0;
    // Otherwise capsuleHalfSegment stays at -1 and process takes the general triangle cast.
    if (terrainSweeps == TerrainSweeps::ClosedForm || (terrainSweeps == TerrainSweeps::ClosedFormVertical && vertical))
        sweep.capsuleHalfSegment = capsule.getHalfHeight();
    // The broadphase test follows a thin ray. Passing the capsule's box about the origin widens
    // it, so that objects beside the centre line are found as well.
    btVector3 boxMin, boxMax;
    capsule.getAabb(btTransform::getIdentity(), boxMin, boxMax);
    world_->getBroadphase()->rayTest(a.getOrigin(), b.getOrigin(), sweep, boxMin, boxMax);
    if (!cb.object) return false;
    int tree = -1;
    hit.collider = Resolve(cb.object, cb.child, &tree);
    hit.treeIndex = tree;
    hit.distance = cb.m_closestHitFraction * length;
    hit.point = FromBt(cb.point);
    hit.normal = Math::Normalized(FromBt(cb.normal));
    return hit.collider != nullptr;
}

// Returns the move that undoes the deepest overlap at center, or zero. Only one contact is
// resolved per call, so a capsule wedged between two surfaces may still overlap after the push.
Vector3 BulletWorld::PenetrationPush(CharacterController& controller, const Vector3& center, bool skipTerrain,
                                     bool skipStatic) {
    ColliderRecord* rec = controller.Record();
    if (!rec || !rec->object) return Vector3(0);
    btCollisionObject& self = *rec->object;
    // The controller's real object is borrowed for the test and must be put back before any
    // return, or the world would keep the character at the probed place.
    const btTransform saved = self.getWorldTransform();
    btTransform at;
    at.setIdentity();
    at.setOrigin(ToBt(center));
    self.setWorldTransform(at);
    ControllerPenetration cb(rec, skipTerrain, skipStatic);
    world_->contactTest(&self, cb);
    self.setWorldTransform(saved);
    if (cb.deepest > -kPenetrationSlop) return Vector3(0);
    // The depth is negative, hence the sign: -0.03 on a floor with normal (0, 1, 0) gives a push
    // of (0, 0.03, 0).
    return Math::Normalized(FromBt(cb.normal)) * (-cb.deepest);
}

namespace {
// Like ClosestRay, but with the controller's filter in place of layers. As that filter settles the
// matter per object, no child or record is looked up.
struct SurfaceProbe : btCollisionWorld::RayResultCallback {
    const ColliderRecord* self;
    btVector3 normal{0, 0, 0};
    explicit SurfaceProbe(const ColliderRecord* s) : self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return !IgnoredByController(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction <= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        // The base class starts this as null, and ProbeSurface reads it to tell a hit from a miss.
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }
};
}  // namespace

// Casts straight down from a point. On a miss it returns false and leaves point and normal as they
// were. Like SweepCapsule, it works on the placements the world holds at the time.
bool BulletWorld::ProbeSurface(const Vector3& from, float distance, const ColliderRecord& self, Vector3& point,
                               Vector3& normal) {
    SurfaceProbe cb(&self);
    world_->rayTest(ToBt(from), ToBt(from - Math::Up * distance), cb);
    if (!cb.m_collisionObject) return false;
    // A probe of length 2 that hits at fraction 0.25 puts the point 0.5 below from.
    point = from - Math::Up * (distance * cb.m_closestHitFraction);
    normal = Math::Normalized(FromBt(cb.normal));
    // The normal is made to point upwards, so a triangle struck from its back still reads as
    // ground and not as a ceiling.
    if (normal.y < 0) normal = -normal;
    return true;
}
