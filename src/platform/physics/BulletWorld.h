#pragma once
// Internal to platform/physics (never included by game code): the Bullet side of a
// PhysicsWorld (in four parts: BulletWorld.cpp, BulletSync.cpp, BulletEvents.cpp,
// BulletQueries.cpp). It owns the dynamics world, one record per collider and per rigid body in
// it, keeps them in step with their transforms, runs the simulation step, turns Bullet's
// contact manifolds into trigger and collision callbacks, and answers queries.
//
// Bullet objects carry their owner in the user pointer and what kind of owner it is in the
// user index (NativeKind). A hit on a compound names its child by index: a body's child is a
// collider. A terrain's trees are grouped by ground cell into static compounds (a few hundred
// Bullet objects however many thousand trees a level has); a cell's object carries its cell
// index in user index 2, and the record maps a cell's children to tree indices.
//
// Filter groups make Bullet pair only what can matter: static solids meet dynamic bodies and
// moving triggers; static triggers meet anything that moves; kinematic things (kinematic
// bodies and character capsules) meet dynamic bodies and triggers. Solid colliders without a
// body that move (hitboxes below a character controller, and any box, sphere or capsule once
// code moves it) are kinematic objects in Bullet that pair as static solids do.
//
// Transform sync: every transform with a collider or body on it is tracked (a
// TrackedTransform, through Transform::Tracker); the next step or query re-places only the
// records of the transforms that changed since the last one. Each record keeps the nearest
// character controller at or above it (`controller`), so that a character's sweeps skip its
// own colliders with a pointer walk over controllers instead of a walk up the hierarchy.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/Math.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/QueryTriggerInteraction.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/Transform.h"

class Rigidbody;
class CharacterController;
class Transform;
class GameObject;
struct BodyRecord;
namespace BulletInternal {
struct Pose;
}

enum class NativeKind : int { Collider = 1, Body = 2, Tree = 3 };

namespace PhysicsGroup {
constexpr int Static = 1;
constexpr int StaticTrigger = 2;
constexpr int Dynamic = 4;
constexpr int Kinematic = 8;
constexpr int MovingTrigger = 16;
constexpr int MovingSolid = 32;
constexpr int All = Static | StaticTrigger | Dynamic | Kinematic | MovingTrigger | MovingSolid;
}  // namespace PhysicsGroup

struct ColliderRecord {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;  // the collider's, kept here for the sync loop
    Collider::Kind kind = Collider::Kind::Box;
    bool trigger = false;
    BodyRecord* body = nullptr;  // the body it moves with (compound child or follower)
    bool compoundChild = false;
    int childIndex = -1;  // in the body's compound, once built
    int group = 0;
    // A standalone solid that moves without a body: built as a kinematic object (MovingSolid).
    bool moving = false;
    // The nearest character controller at or above this collider, itself excepted.
    const ColliderRecord* controller = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // standalone colliders only
    // Storage Bullet's mesh and height-field shapes point into.
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::vector<float> heights;
    // A terrain's trees: a capsule each (null for a tree without a collider), in cells.
    struct TreeCell {
        std::unique_ptr<btCompoundShape> compound;
        std::unique_ptr<btCollisionObject> object;  // placed at the terrain's corner
        std::vector<int> childTree;                 // compound child -> tree index
    };
    struct TreeSlot {
        int cell = -1, child = -1;
    };
    std::vector<std::unique_ptr<btCapsuleShape>> treeShapes;  // by tree index
    std::vector<TreeSlot> treeSlots;                          // by tree index
    std::vector<TreeCell> treeCells;
    // Last synced pose of the owning transform (for a compound child: its pose relative to
    // the body's frame) and the scale its shape was built with.
    Vector3 position{0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1};
    bool placed = false;
    size_t slot = 0;
};

struct BodyRecord {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;  // the shape of a body without colliders
    std::vector<ColliderRecord*> children;   // compound children, by child index
    std::vector<ColliderRecord*> followers;  // standalone colliders that move with it
    Vector3 comOffset{0};  // centre of mass in the object's rotated frame, world units
    Vector3 scale{1};
    Vector3 writtenPosition{0};  // the object's pose the body last matched
    Quaternion writtenRotation{1, 0, 0, 0};
    Vector3 preStepVelocity{0};
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    Vector3 movePosition{0};
    Quaternion moveRotation{1, 0, 0, 0};
    bool dirty = true;
    bool inWorld = false;
    bool kinematic = false;
    bool syncQueued = false;  // on the list of bodies the current sync re-places
    const ColliderRecord* controller = nullptr;  // the nearest character controller at or above
    size_t slot = 0;
};

// The physics records on one tracked transform.
struct TrackedTransform {
    Transform* transform = nullptr;
    std::vector<ColliderRecord*> colliders;
    BodyRecord* body = nullptr;
    size_t slot = 0;
};

class BulletWorld {
public:
    BulletWorld();
    ~BulletWorld();
    BulletWorld(const BulletWorld&) = delete;
    BulletWorld& operator=(const BulletWorld&) = delete;

    btDiscreteDynamicsWorld& world() { return *world_; }
    Vector3 gravity() const { return gravity_; }
    void SetGravity(const Vector3& g);

    // ---- Registration (from the components' OnEnable / OnDisable and setters) ----
    void AddCollider(Collider& collider, class PhysicsWorld& owner);
    void RemoveCollider(Collider& collider);
    void RebuildCollider(Collider& collider);  // a field that shapes it changed
    void AddBody(Rigidbody& rb, class PhysicsWorld& owner);
    void RemoveBody(Rigidbody& rb);
    void BodyChanged(Rigidbody& rb);  // mass, kinematic flag, gravity, damping...
    void RebuildBodyShape(Rigidbody& rb);  // its centre of mass moved
    void ApplyBodySettings(BodyRecord& b);
    bool RemoveTree(Collider& terrain, int index);

    // ---- Transforms ----
    // Re-places what moved since the last sync (nothing when nothing moved).
    void EnsureSynced() {
        if (!tracker_.empty()) SyncChanged();
    }
    // Re-places everything.
    void SyncAll();

    // ---- Step ----
    void Step(float dt);

    // ---- Queries (direction need not be unit length; checked by the caller) ----
    bool Raycast(const Vector3& from, const Vector3& unitDir, float distance, int layerMask, bool triggers,
                 RaycastHit& hit);
    int RaycastAll(const Vector3& from, const Vector3& unitDir, float distance, int layerMask, bool triggers,
                   std::vector<RaycastHit>& hits);
    int OverlapSphere(const Vector3& center, float radius, int layerMask, bool triggers, std::vector<Collider*>& out);
    bool ConvexCast(const btConvexShape& shape, const btQuaternion& orientation, const Vector3& from,
                    const Vector3& unitDir, float distance, int layerMask, bool triggers, RaycastHit& hit);

    // ---- Character controllers ----
    // The first thing the capsule meets when moved from `from` to `to`, ignoring triggers, the
    // controller `self` and colliders at or below its object; contacts the capsule is moving
    // away from (or along) are ignored. `hit.distance` is the distance travelled.
    bool SweepCapsule(const Vector3& from, const Vector3& to, float radius, float height, const ColliderRecord& self,
                      RaycastHit& hit);
    // How capsule sweeps meet height fields: Bullet's iterative convex cast per triangle, or
    // closed-form capsule-triangle tests (the same contacts within a millimetre, at a fraction
    // of the cost) for straight up and down sweeps (the ground follow) or for all of them. The
    // closed forms are the default; the convex cast stays for comparison (tests, benchmarks).
    enum class TerrainSweeps { ConvexCast, ClosedFormVertical, ClosedForm };
    TerrainSweeps terrainSweeps = TerrainSweeps::ClosedForm;
    // A push that moves a capsule at `center` out of what it penetrates (zero when free);
    // `skipTerrain` leaves height fields out, for a capsule a sweep has just placed clear of them;
    // `skipStatic` leaves out every static solid, for one placed clear of them while none of
    // them has changed since (StaticGeneration).
    Vector3 PenetrationPush(CharacterController& controller, const Vector3& center, bool skipTerrain = false,
                            bool skipStatic = false);
    // Counts every creation, move and removal of a static solid (terrain and trees included).
    std::uint64_t StaticGeneration() const { return staticGeneration_; }
    // The surface straight below `from` within `distance` (its point and normal), with the
    // sweep's filter.
    bool ProbeSurface(const Vector3& from, float distance, const ColliderRecord& self, Vector3& point, Vector3& normal);

    // Shared result buffers of the static Physics queries.
    std::vector<RaycastHit>& RayBuffer() { return rayBuffer_; }
    std::vector<Collider*>& OverlapBuffer() { return overlapBuffer_; }

    // The collider behind a Bullet object (and a compound child or tree index).
    static Collider* Resolve(const btCollisionObject* object, int childIndex, int* treeIndex = nullptr);
    static ColliderRecord* ResolveRecord(const btCollisionObject* object, int childIndex);
    // The tree behind a hit on a terrain's tree cell (child `childIndex`), or -1.
    static int TreeIndexOf(const btCollisionObject* object, int childIndex);

private:
    struct RawHit {
        const btCollisionObject* object;
        int child;
        Collider* collider;
        int tree;
        float fraction;
        btVector3 normal;
    };
    struct Touch {
        std::int64_t id0, id1;
        bool trigger;
        Collider* c0;
        Collider* c1;
        int begin, count;  // into contacts_
        Vector3 v0, v1;    // velocities (pre-step) of both sides
    };
    struct Pair {
        std::int64_t id0, id1;
        bool trigger;
        Ref<Collider> c0, c1;
    };
    enum class EventKind { Enter, Stay, Exit };
    struct Event {
        EventKind kind;
        bool fromNew;  // the pair is in next_ (Enter, Stay) or in active_ (Exit)
        size_t pair;
        size_t touchBegin, touchEnd;  // touches_ range for Enter and Stay
    };

    void SyncChanged();
    void QueueBodySync(BodyRecord& b);
    TrackedTransform& Track(Transform& t);
    void Untrack(TrackedTransform& node);
    TrackedTransform* NodeOf(const Transform& t) const {
        return t.tracker() == &tracker_ ? static_cast<TrackedTransform*>(t.trackerData()) : nullptr;
    }
    // The nearest controller at or above `t`, `except` excepted.
    const ColliderRecord* ControllerAbove(const Transform& t, const ColliderRecord* except) const;
    void StampControllers(TrackedTransform& node);
    void StampControllersBelow(Transform& root);

    void Attach(ColliderRecord& rec);
    void Detach(ColliderRecord& rec);
    BodyRecord* FindBody(const Collider& collider, const BodyRecord* except) const;
    bool BuildShape(ColliderRecord& rec, const Vector3& scale);
    void CreateStandalone(ColliderRecord& rec);
    void DestroyStandalone(ColliderRecord& rec);
    void BuildTrees(ColliderRecord& rec);
    void DestroyTrees(ColliderRecord& rec);
    void PlaceStandalone(ColliderRecord& rec);
    void PlaceStandalone(ColliderRecord& rec, const BulletInternal::Pose& pose);  // the pose just read
    void SyncStandalone(ColliderRecord& rec);
    void RebuildBody(BodyRecord& b);
    void SyncBody(BodyRecord& b);
    void ApplyPendingMoves();
    void WriteBack();
    btTransform BodyTransform(const BodyRecord& b, const Vector3& p, const Quaternion& q) const;
    bool ChildRelativePose(const BodyRecord& b, const ColliderRecord& child, const Vector3& p, const Quaternion& q,
                           Vector3& relPos, Quaternion& relRot) const;
    void CollectTouches();
    void DeliverEvents();
    Vector3 ColliderVelocity(const Collider& c, bool preStep) const;
    void DeliverTrigger(EventKind kind, Collider& self, Collider& other);
    void DeliverCollision(EventKind kind, Collider& self, Collider& other, const Touch* begin, const Touch* end,
                          bool selfIsFirst, bool preStep);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::uint64_t staticGeneration_ = 0;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    Vector3 gravity_{0, -9.81f, 0};

    std::vector<std::unique_ptr<ColliderRecord>> colliders_;
    std::vector<std::unique_ptr<BodyRecord>> bodies_;
    std::vector<std::unique_ptr<TrackedTransform>> tracked_;
    Transform::Tracker tracker_;
    std::vector<Transform*> changed_;       // the sync's working list
    std::vector<BodyRecord*> bodiesToSync_;  // the sync's bodies to re-place

    std::vector<RawHit> rawHits_;
    std::vector<RaycastHit> rayBuffer_;
    std::vector<Collider*> overlapBuffer_;
    std::unique_ptr<btSphereShape> scratchSphere_;
    std::unique_ptr<btCollisionObject> scratchObject_;

    std::vector<Touch> touches_;
    std::vector<ContactPoint> contacts_;  // as seen from c0 of each touch
    std::vector<Pair> active_, next_;
    std::vector<Event> events_;
    Collision collision_;  // reused for every collision callback
};
