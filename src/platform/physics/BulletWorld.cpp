#include "platform/physics/BulletWorld.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace {

constexpr float kFriction = 0.6f;
constexpr float kMinExtent = 1e-4f;
constexpr float kTouchDistance = 0.01f;   // solid contacts closer than this count as touching
constexpr float kPenetrationSlop = 0.002f;  // deeper overlaps are pushed out of
constexpr int kMaxTerrainResolution = 4097;
// Trees are grouped into compounds per square of this many metres: few Bullet objects for the
// per-step passes, few children for each contact test against a compound.
constexpr float kTreeCellSize = 48.0f;

btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

int MaskOf(int group) {
    using namespace PhysicsGroup;
    switch (group) {
        case Static: return Dynamic | MovingTrigger;
        case StaticTrigger: return Dynamic | Kinematic | MovingTrigger;
        case Kinematic: return Dynamic | StaticTrigger | MovingTrigger;
        case MovingSolid: return Dynamic | MovingTrigger;  // as a static solid
        default: return All;
    }
}

bool IsConvex(Collider::Kind kind) {
    return kind == Collider::Kind::Box || kind == Collider::Kind::Sphere || kind == Collider::Kind::Capsule;
}

// Whether `owner` (a record's nearest controller) is `controller` or below it.
bool UnderController(const ColliderRecord* owner, const ColliderRecord* controller) {
    for (; owner; owner = owner->controller)
        if (owner == controller) return true;
    return false;
}

bool IsDynamic(const btCollisionObject* o) { return btRigidBody::upcast(o) && !o->isStaticOrKinematicObject(); }

bool NearlyEqual(const Vector3& a, const Vector3& b, float eps) {
    return std::abs(a.x - b.x) <= eps && std::abs(a.y - b.y) <= eps && std::abs(a.z - b.z) <= eps;
}
bool NearlyEqual(const Quaternion& a, const Quaternion& b, float eps) {
    return std::abs(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1.0f) <= eps;
}

struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

// World position, rotation and scale in one walk up the parent chain (a sync visits every
// collider, so this is the hot loop of a moving world).
Pose PoseOf(const Transform& t) {
    Pose p{t.localPosition(), t.localRotation(), t.localScale()};
    for (const Transform* parent = t.parent(); parent; parent = parent->parent()) {
        p.position = parent->localRotation() * (parent->localScale() * p.position) + parent->localPosition();
        p.rotation = parent->localRotation() * p.rotation;
        p.scale = parent->localScale() * p.scale;
    }
    return p;
}

float ShapeVolume(const btCollisionShape& shape) {
    btVector3 mn, mx;
    btTransform identity;
    identity.setIdentity();
    switch (shape.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            const float r = static_cast<const btSphereShape&>(shape).getRadius();
            return 4.0f / 3.0f * Math::Pi * r * r * r;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(shape);
            const float r = c.getRadius();
            return Math::Pi * r * r * (2.0f * c.getHalfHeight()) + 4.0f / 3.0f * Math::Pi * r * r * r;
        }
        default:
            shape.getAabb(identity, mn, mx);
            return std::max(1e-9f, (mx.x() - mn.x()) * (mx.y() - mn.y()) * (mx.z() - mn.z()));
    }
}

// Delivers `fn` to every live component of an active object; a handler may destroy things.
template <class F>
void ForEachComponent(GameObject& object, F&& fn) {
    if (!object.activeInHierarchy()) return;
    Ref<GameObject> alive(&object);
    for (size_t i = 0; alive && i < object.components().size(); ++i) {
        Component* c = object.components()[i].get();
        if (c->IsBeingDestroyed()) continue;
        try {
            fn(*c);
        } catch (const std::exception& e) {
            Log::Exception(std::string("A physics callback on \"") + object.name() + "\" threw: " + e.what());
        }
    }
}

// Bullet's dynamics world with two per-step passes narrowed to the bodies that can move:
// Bullet visits every collision object there, and a level's static objects (terrain trees,
// buildings) outnumber the moving ones many times over. Static objects sleep and are never
// activated, so neither pass had anything to do for them; they are re-placed explicitly when
// code moves them. (Kinematic bodies carry Bullet's static flag too, as bodies of no mass, so
// the movers are kept here rather than taken from Bullet's list of non-static bodies.)
class LevelDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void addRigidBody(btRigidBody* body) override {
        btDiscreteDynamicsWorld::addRigidBody(body);
        AddMover(body);
    }
    void addRigidBody(btRigidBody* body, int group, int mask) override {
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        AddMover(body);
    }
    void removeRigidBody(btRigidBody* body) override {
        if (auto it = std::find(movers_.begin(), movers_.end(), body); it != movers_.end()) {
            *it = movers_.back();
            movers_.pop_back();
        }
        btDiscreteDynamicsWorld::removeRigidBody(body);
    }

    // Kinematic objects are left out too: they move only when this world re-places them, and
    // it refreshes their bounds then (refreshing every awake one each step would also keep
    // them all in the broadphase's moving set).
    void updateAabbs() override {
        for (btRigidBody* body : movers_)
            if (body->isActive() && !body->isKinematicObject()) updateSingleAabb(body);
    }

protected:
    void saveKinematicState(btScalar timeStep) override {
        for (btRigidBody* body : movers_)
            if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) body->saveKinematicState(timeStep);
    }

private:
    void AddMover(btRigidBody* body) {
        if (body->getBroadphaseHandle() && (!body->isStaticObject() || body->isKinematicObject())) movers_.push_back(body);
    }
    std::vector<btRigidBody*> movers_;
};

}  // namespace

// ============================================================================
// Construction
// ============================================================================

BulletWorld::BulletWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<LevelDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get())),
      scratchSphere_(std::make_unique<btSphereShape>(1.0f)),
      scratchObject_(std::make_unique<btCollisionObject>()) {
    world_->setGravity(ToBt(gravity_));
    // Static objects sleep and are re-placed explicitly when moved; only moving ones need
    // their bounds refreshed every step.
    world_->setForceUpdateAllAabbs(false);
    // Pairs are needed only by the simulation step: objects moved between steps (characters,
    // synced transforms) leave finding them to the step instead of searching at every move.
    broadphase_->m_deferedcollide = true;
    scratchObject_->setCollisionShape(scratchSphere_.get());
}

BulletWorld::~BulletWorld() {
    for (auto& node : tracked_) node->transform->Untrack();
    for (auto& rec : colliders_) {
        DestroyStandalone(*rec);
        rec->collider->SetRecord(nullptr, nullptr);
    }
    for (auto& b : bodies_) {
        if (b->inWorld) world_->removeRigidBody(b->body.get());
        b->rb->SetRecord(nullptr, nullptr);
    }
}

void BulletWorld::SetGravity(const Vector3& g) {
    if (!Math::IsFinite(g)) return;
    gravity_ = g;
    world_->setGravity(ToBt(g));
    for (auto& b : bodies_)
        if (!b->kinematic && b->rb->useGravity) b->body->setGravity(ToBt(g));
}

// ============================================================================
// Records
// ============================================================================

ColliderRecord* BulletWorld::ResolveRecord(const btCollisionObject* object, int childIndex) {
    if (!object) return nullptr;
    switch (static_cast<NativeKind>(object->getUserIndex())) {
        case NativeKind::Collider:
        case NativeKind::Tree: return static_cast<ColliderRecord*>(object->getUserPointer());
        case NativeKind::Body: {
            auto* b = static_cast<BodyRecord*>(object->getUserPointer());
            if (childIndex >= 0 && childIndex < static_cast<int>(b->children.size())) return b->children[childIndex];
            if (b->children.size() == 1) return b->children.front();
            return nullptr;
        }
    }
    return nullptr;
}

int BulletWorld::TreeIndexOf(const btCollisionObject* object, int childIndex) {
    if (!object || static_cast<NativeKind>(object->getUserIndex()) != NativeKind::Tree) return -1;
    const auto* rec = static_cast<const ColliderRecord*>(object->getUserPointer());
    const int cell = object->getUserIndex2();
    if (cell < 0 || cell >= static_cast<int>(rec->treeCells.size())) return -1;
    const auto& trees = rec->treeCells[static_cast<size_t>(cell)].childTree;
    return childIndex >= 0 && childIndex < static_cast<int>(trees.size()) ? trees[static_cast<size_t>(childIndex)] : -1;
}

Collider* BulletWorld::Resolve(const btCollisionObject* object, int childIndex, int* treeIndex) {
    if (treeIndex) *treeIndex = -1;
    ColliderRecord* rec = ResolveRecord(object, childIndex);
    if (!rec) return nullptr;
    if (treeIndex) *treeIndex = TreeIndexOf(object, childIndex);
    return rec->collider;
}

void BulletWorld::AddCollider(Collider& collider, PhysicsWorld& owner) {
    if (collider.Record()) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->collider = &collider;
    rec->transform = &collider.transform();
    rec->kind = collider.kind();
    rec->slot = colliders_.size();
    ColliderRecord& r = *rec;
    colliders_.push_back(std::move(rec));
    collider.SetRecord(&r, &owner);
    TrackedTransform& node = Track(collider.transform());
    node.colliders.push_back(&r);
    r.controller = ControllerAbove(collider.transform(), &r);
    // Hitboxes move with their character: kinematic from the start.
    r.moving = r.controller != nullptr && IsConvex(r.kind);
    Attach(r);
    if (r.kind == Collider::Kind::Controller) StampControllersBelow(collider.transform());
}

void BulletWorld::RemoveCollider(Collider& collider) {
    ColliderRecord* rec = collider.Record();
    if (!rec) return;
    Detach(*rec);
    collider.SetRecord(nullptr, nullptr);
    const bool wasController = rec->kind == Collider::Kind::Controller;
    if (TrackedTransform* node = NodeOf(*rec->transform)) {
        std::erase(node->colliders, rec);
        if (node->colliders.empty() && !node->body) Untrack(*node);
    }
    // Records below that named it as their controller.
    for (auto& other : colliders_)
        if (other->controller == rec) other->controller = nullptr;
    for (auto& b : bodies_)
        if (b->controller == rec) b->controller = nullptr;
    const size_t slot = rec->slot;
    if (slot + 1 != colliders_.size()) {
        std::swap(colliders_[slot], colliders_.back());
        colliders_[slot]->slot = slot;
    }
    colliders_.pop_back();
    if (wasController) StampControllersBelow(collider.transform());
}

// ============================================================================
// Tracked transforms
// ============================================================================

TrackedTransform& BulletWorld::Track(Transform& t) {
    if (TrackedTransform* node = NodeOf(t)) return *node;
    auto node = std::make_unique<TrackedTransform>();
    node->transform = &t;
    node->slot = tracked_.size();
    t.Track(tracker_, node.get());
    tracked_.push_back(std::move(node));
    return *tracked_.back();
}

void BulletWorld::Untrack(TrackedTransform& node) {
    node.transform->Untrack();
    const size_t slot = node.slot;
    if (slot + 1 != tracked_.size()) {
        std::swap(tracked_[slot], tracked_.back());
        tracked_[slot]->slot = slot;
    }
    tracked_.pop_back();
}

const ColliderRecord* BulletWorld::ControllerAbove(const Transform& t, const ColliderRecord* except) const {
    for (const Transform* p = &t; p; p = p->parent())
        if (const TrackedTransform* node = NodeOf(*p))
            for (const ColliderRecord* c : node->colliders)
                if (c != except && c->kind == Collider::Kind::Controller) return c;
    return nullptr;
}

void BulletWorld::StampControllers(TrackedTransform& node) {
    for (ColliderRecord* c : node.colliders) c->controller = ControllerAbove(*node.transform, c);
    if (node.body) node.body->controller = ControllerAbove(*node.transform, nullptr);
}

void BulletWorld::StampControllersBelow(Transform& root) {
    root.ForEachTracked([this](Transform& t) {
        if (TrackedTransform* node = NodeOf(t)) StampControllers(*node);
    });
}

void BulletWorld::RebuildCollider(Collider& collider) {
    ColliderRecord* rec = collider.Record();
    if (!rec) return;
    Detach(*rec);
    Attach(*rec);
}

BodyRecord* BulletWorld::FindBody(const Collider& collider, const BodyRecord* except) const {
    for (const Transform* t = &collider.transform(); t; t = t->parent()) {
        for (auto& c : t->gameObject().components()) {
            auto* rb = dynamic_cast<Rigidbody*>(c.get());
            if (rb && rb->Record() && rb->Record() != except && !rb->IsBeingDestroyed()) return rb->Record();
        }
    }
    return nullptr;
}

void BulletWorld::Attach(ColliderRecord& rec) {
    Collider& c = *rec.collider;
    rec.kind = c.kind();
    rec.trigger = c.isTrigger && rec.kind != Collider::Kind::Controller;
    BodyRecord* body = rec.kind == Collider::Kind::Controller ? nullptr : FindBody(c, nullptr);
    rec.body = body;
    if (body && IsConvex(rec.kind) && !rec.trigger) {
        rec.compoundChild = true;
        rec.scale = PoseOf(c.transform()).scale;
        if (BuildShape(rec, rec.scale)) body->children.push_back(&rec);
        RebuildBody(*body);
        return;
    }
    rec.compoundChild = false;
    if (body) {
        body->followers.push_back(&rec);
        if (!body->kinematic && !rec.trigger && (rec.kind == Collider::Kind::Mesh || rec.kind == Collider::Kind::Terrain))
            Log::ErrorOnce("physics-static-on-dynamic",
                           "A mesh or terrain collider on \"" + c.gameObject().name() +
                               "\" sits on a dynamic Rigidbody; it follows the body but is no part of its shape");
    }
    CreateStandalone(rec);
}

void BulletWorld::Detach(ColliderRecord& rec) {
    if (rec.compoundChild) {
        BodyRecord* body = rec.body;
        std::erase(body->children, &rec);
        rec.compoundChild = false;
        rec.body = nullptr;
        RebuildBody(*body);  // the compound no longer refers to the shape freed below
        rec.shape.reset();
        rec.childIndex = -1;
        return;
    }
    DestroyStandalone(rec);
    if (rec.body) std::erase(rec.body->followers, &rec);
    rec.body = nullptr;
}

// ============================================================================
// Shapes and standalone objects
// ============================================================================

bool BulletWorld::BuildShape(ColliderRecord& rec, const Vector3& scale) {
    Collider& c = *rec.collider;
    const Vector3 a = glm::abs(scale);
    auto report = [&](const std::string& what) {
        Log::ErrorOnce("physics-shape:" + std::to_string(c.GetInstanceID()) + what,
                       std::string("Collider on \"") + c.gameObject().name() + "\": " + what);
    };
    rec.shape.reset();
    switch (rec.kind) {
        case Collider::Kind::Box: {
            const Vector3 size = static_cast<BoxCollider&>(c).size;
            if (!Math::IsFinite(size)) report("box size is not finite; using 1");
            Vector3 half = glm::abs((Math::IsFinite(size) ? size : Vector3(1)) * a) * 0.5f;
            half = glm::max(half, Vector3(kMinExtent));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            box->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
            rec.shape = std::move(box);
            return true;
        }
        case Collider::Kind::Sphere: {
            const float r = std::abs(Finite(static_cast<SphereCollider&>(c).radius, 0.5f)) * std::max({a.x, a.y, a.z});
            rec.shape = std::make_unique<btSphereShape>(std::max(r, kMinExtent));
            return true;
        }
        case Collider::Kind::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            int axis = cap.direction;
            if (axis < 0 || axis > 2) {
                report("capsule direction must be 0, 1 or 2; using 1");
                axis = 1;
            }
            const float radial = axis == 0 ? std::max(a.y, a.z) : axis == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
            const float r = std::max(kMinExtent, std::abs(Finite(cap.radius, 0.5f)) * radial);
            const float h = std::max(std::abs(Finite(cap.height, 2.0f)) * a[axis], 2.0f * r);
            if (axis == 0) rec.shape = std::make_unique<btCapsuleShapeX>(r, h - 2.0f * r);
            else if (axis == 1) rec.shape = std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
            else rec.shape = std::make_unique<btCapsuleShapeZ>(r, h - 2.0f * r);
            return true;
        }
        case Collider::Kind::Controller: {
            auto& cc = static_cast<CharacterController&>(c);
            const float r = std::max(kMinExtent, std::abs(Finite(cc.radius, 0.5f)) * std::max(a.x, a.z));
            const float h = std::max(std::abs(Finite(cc.height, 2.0f)) * a.y, 2.0f * r);
            rec.shape = std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
            return true;
        }
        case Collider::Kind::Mesh: {
            auto& mesh = static_cast<MeshCollider&>(c);
            rec.meshVertices.clear();
            rec.meshIndices.clear();
            rec.mesh.reset();
            for (const Vector3& v : mesh.vertices) {
                const Vector3 s = Math::IsFinite(v) ? v * scale : Vector3(0);
                rec.meshVertices.insert(rec.meshVertices.end(), {s.x, s.y, s.z});
            }
            const int vertexCount = static_cast<int>(mesh.vertices.size());
            size_t bad = mesh.triangles.size() % 3;
            for (size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
                const int i0 = mesh.triangles[i], i1 = mesh.triangles[i + 1], i2 = mesh.triangles[i + 2];
                if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
                    bad += 3;
                    continue;
                }
                rec.meshIndices.insert(rec.meshIndices.end(), {i0, i1, i2});
            }
            if (bad) report(std::to_string(bad) + " triangle indices are outside the vertex list (or not in threes) and were skipped");
            if (rec.meshIndices.empty()) {
                if (!mesh.triangles.empty()) report("mesh has no usable triangles; it collides with nothing");
                return false;
            }
            rec.mesh = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(rec.meshIndices.size() / 3), rec.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
                vertexCount, rec.meshVertices.data(), static_cast<int>(3 * sizeof(float)));
            rec.shape = std::make_unique<btBvhTriangleMeshShape>(rec.mesh.get(), true, true);
            return true;
        }
        case Collider::Kind::Terrain: {
            auto& terrain = static_cast<TerrainCollider&>(c);
            int res = terrain.heightmapResolution;
            if (res < 2 || res > kMaxTerrainResolution) {
                report("heightmapResolution must be 2 to " + std::to_string(kMaxTerrainResolution) + "; clamped");
                res = std::clamp(res, 2, kMaxTerrainResolution);
            }
            const size_t samples = static_cast<size_t>(res) * static_cast<size_t>(res);
            if (!terrain.heights.empty() && terrain.heights.size() != samples)
                report("terrain has " + std::to_string(terrain.heights.size()) + " height samples, expected " +
                       std::to_string(samples) + "; missing ones are 0");
            const Vector3 size = Math::IsFinite(terrain.size) ? glm::max(glm::abs(terrain.size), Vector3(kMinExtent))
                                                              : Vector3(100, 30, 100);
            rec.heights.assign(samples, 0.0f);
            for (size_t i = 0; i < samples && i < terrain.heights.size(); ++i)
                rec.heights[i] = Math::Clamp01(Finite(terrain.heights[i], 0.0f)) * size.y;
            auto field = std::make_unique<btHeightfieldTerrainShape>(res, res, rec.heights.data(), 0.0f, size.y, 1, false);
            field->setLocalScaling(btVector3(size.x / static_cast<float>(res - 1), 1.0f, size.z / static_cast<float>(res - 1)));
            field->buildAccelerator();
            rec.shape = std::move(field);
            return true;
        }
    }
    return false;
}

void BulletWorld::CreateStandalone(ColliderRecord& rec) {
    rec.scale = PoseOf(rec.collider->transform()).scale;
    rec.placed = false;
    if (!BuildShape(rec, rec.scale)) return;
    using namespace PhysicsGroup;
    if (rec.kind == Collider::Kind::Controller) rec.group = Kinematic;
    else if (rec.trigger) rec.group = rec.body ? MovingTrigger : StaticTrigger;
    else if (rec.body) rec.group = rec.body->kinematic ? Kinematic : Static;
    else rec.group = rec.moving && IsConvex(rec.kind) ? MovingSolid : Static;
    const bool moving = rec.group == Kinematic || rec.group == MovingTrigger || rec.group == MovingSolid;
    int flags = rec.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    if (moving) {
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, rec.shape.get());
        auto body = std::make_unique<btRigidBody>(info);
        body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
        rec.object = std::move(body);
    } else {
        rec.object = std::make_unique<btCollisionObject>();
        rec.object->setCollisionShape(rec.shape.get());
        rec.object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        rec.object->setActivationState(ISLAND_SLEEPING);
    }
    rec.object->setUserPointer(&rec);
    rec.object->setUserIndex(static_cast<int>(NativeKind::Collider));
    rec.object->setFriction(kFriction);
    if (rec.body) rec.object->setIgnoreCollisionCheck(rec.body->body.get(), true);
    PlaceStandalone(rec);
    if (moving) world_->addRigidBody(static_cast<btRigidBody*>(rec.object.get()), rec.group, MaskOf(rec.group));
    else world_->addCollisionObject(rec.object.get(), rec.group, MaskOf(rec.group));
    if (rec.kind == Collider::Kind::Terrain) BuildTrees(rec);
}

void BulletWorld::DestroyTrees(ColliderRecord& rec) {
    for (auto& cell : rec.treeCells)
        if (cell.object && cell.object->getBroadphaseHandle()) world_->removeCollisionObject(cell.object.get());
    rec.treeCells.clear();
    rec.treeShapes.clear();
    rec.treeSlots.clear();
}

void BulletWorld::DestroyStandalone(ColliderRecord& rec) {
    DestroyTrees(rec);
    if (rec.object) world_->removeCollisionObject(rec.object.get());
    rec.object.reset();
    rec.shape.reset();
    rec.mesh.reset();
    rec.meshVertices.clear();
    rec.meshIndices.clear();
    rec.heights.clear();
    rec.placed = false;
}

void BulletWorld::BuildTrees(ColliderRecord& rec) {
    auto& terrain = static_cast<TerrainCollider&>(*rec.collider);
    DestroyTrees(rec);
    const Vector3 size = Math::IsFinite(terrain.size) ? glm::max(glm::abs(terrain.size), Vector3(kMinExtent))
                                                      : Vector3(100, 30, 100);
    const int columns = std::max(1, static_cast<int>(std::ceil(size.x / kTreeCellSize)));
    const int rows = std::max(1, static_cast<int>(std::ceil(size.z / kTreeCellSize)));
    const size_t count = terrain.treeInstances.size();
    rec.treeShapes.resize(count);
    rec.treeSlots.assign(count, {});
    std::vector<int> cellOf(static_cast<size_t>(columns * rows), -1);  // ground cell -> treeCells index
    int bad = 0;
    for (size_t i = 0; i < count; ++i) {
        const TreeInstance& t = terrain.treeInstances[i];
        if (t.prototypeIndex < 0 || t.prototypeIndex >= static_cast<int>(terrain.treePrototypes.size())) {
            ++bad;
            continue;
        }
        const TreePrototype& proto = terrain.treePrototypes[static_cast<size_t>(t.prototypeIndex)];
        const float r = std::max(kMinExtent, std::abs(Finite(proto.radius * t.widthScale, 0.3f)));
        const float h = std::max(std::abs(Finite(proto.height * t.heightScale, 6.0f)), 2.0f * r);
        auto shape = std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
        // Relative to the terrain's corner, where every cell's object stands.
        const Vector3 base = Math::IsFinite(t.position) ? t.position * size : Vector3(0);
        const int column = std::clamp(static_cast<int>(base.x / kTreeCellSize), 0, columns - 1);
        const int row = std::clamp(static_cast<int>(base.z / kTreeCellSize), 0, rows - 1);
        int& cell = cellOf[static_cast<size_t>(row * columns + column)];
        if (cell < 0) {
            cell = static_cast<int>(rec.treeCells.size());
            rec.treeCells.emplace_back().compound = std::make_unique<btCompoundShape>(true);
        }
        ColliderRecord::TreeCell& home = rec.treeCells[static_cast<size_t>(cell)];
        btTransform local;
        local.setIdentity();
        local.setOrigin(ToBt(base + Vector3(0, shape->getHalfHeight() + shape->getRadius(), 0)));
        rec.treeSlots[i] = {cell, home.compound->getNumChildShapes()};
        home.childTree.push_back(static_cast<int>(i));
        home.compound->addChildShape(local, shape.get());
        rec.treeShapes[i] = std::move(shape);
    }
    if (bad)
        Log::ErrorOnce("physics-trees:" + std::to_string(rec.collider->GetInstanceID()),
                       "Terrain \"" + rec.collider->gameObject().name() + "\": " + std::to_string(bad) +
                           " trees name a missing prototype and do not collide");
    for (size_t c = 0; c < rec.treeCells.size(); ++c) {
        ColliderRecord::TreeCell& cell = rec.treeCells[c];
        cell.object = std::make_unique<btCollisionObject>();
        cell.object->setCollisionShape(cell.compound.get());
        cell.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        cell.object->setActivationState(ISLAND_SLEEPING);
        cell.object->setUserPointer(&rec);
        cell.object->setUserIndex(static_cast<int>(NativeKind::Tree));
        cell.object->setUserIndex2(static_cast<int>(c));
        cell.object->setFriction(kFriction);
        world_->addCollisionObject(cell.object.get(), PhysicsGroup::Static, MaskOf(PhysicsGroup::Static));
    }
    PlaceStandalone(rec);
}

bool BulletWorld::RemoveTree(Collider& terrain, int index) {
    ColliderRecord* rec = terrain.Record();
    if (!rec || index < 0 || index >= static_cast<int>(rec->treeSlots.size())) return false;
    const ColliderRecord::TreeSlot slot = rec->treeSlots[static_cast<size_t>(index)];
    if (slot.cell >= 0) {
        ColliderRecord::TreeCell& cell = rec->treeCells[static_cast<size_t>(slot.cell)];
        // The compound moves its last child into the freed place.
        const int last = cell.compound->getNumChildShapes() - 1;
        cell.compound->removeChildShapeByIndex(slot.child);
        cell.childTree[static_cast<size_t>(slot.child)] = cell.childTree[static_cast<size_t>(last)];
        cell.childTree.pop_back();
        if (slot.child != last) rec->treeSlots[static_cast<size_t>(cell.childTree[static_cast<size_t>(slot.child)])].child = slot.child;
        if (cell.object->getBroadphaseHandle()) {
            // An empty compound has no bounds: its object leaves the world.
            if (cell.childTree.empty()) world_->removeCollisionObject(cell.object.get());
            else world_->updateSingleAabb(cell.object.get());
        }
    }
    // Later trees move down one index, as the terrain's list does.
    rec->treeSlots.erase(rec->treeSlots.begin() + index);
    rec->treeShapes.erase(rec->treeShapes.begin() + index);
    for (auto& cell : rec->treeCells)
        for (int& tree : cell.childTree)
            if (tree > index) --tree;
    return true;
}

void BulletWorld::PlaceStandalone(ColliderRecord& rec) {
    if (!rec.object) return;
    const Pose pose = PoseOf(rec.collider->transform());
    rec.position = pose.position;
    rec.rotation = pose.rotation;
    rec.placed = true;
    btTransform tr;
    tr.setIdentity();
    switch (rec.kind) {
        case Collider::Kind::Terrain: {
            auto& terrain = static_cast<TerrainCollider&>(*rec.collider);
            const Vector3 size = Math::IsFinite(terrain.size) ? glm::max(glm::abs(terrain.size), Vector3(kMinExtent))
                                                              : Vector3(100, 30, 100);
            tr.setOrigin(ToBt(rec.position + size * 0.5f));
            btTransform corner;
            corner.setIdentity();
            corner.setOrigin(ToBt(rec.position));
            for (auto& cell : rec.treeCells) {
                cell.object->setWorldTransform(corner);
                if (cell.object->getBroadphaseHandle()) world_->updateSingleAabb(cell.object.get());
            }
            break;
        }
        case Collider::Kind::Controller:
            tr.setOrigin(ToBt(rec.position + rec.rotation * (rec.scale * rec.collider->center)));
            break;
        case Collider::Kind::Mesh:
            tr.setOrigin(ToBt(rec.position));
            tr.setRotation(ToBt(rec.rotation));
            break;
        default:
            tr.setOrigin(ToBt(rec.position + rec.rotation * (rec.scale * rec.collider->center)));
            tr.setRotation(ToBt(rec.rotation));
            break;
    }
    rec.object->setWorldTransform(tr);
    if (rec.object->getBroadphaseHandle()) world_->updateSingleAabb(rec.object.get());
}

void BulletWorld::SyncStandalone(ColliderRecord& rec) {
    if (!rec.object) return;
    const Pose pose = PoseOf(*rec.transform);
    if (rec.kind == Collider::Kind::Terrain) {
        if (!rec.placed || pose.position != rec.position) PlaceStandalone(rec);
        return;
    }
    if (rec.placed && pose.position == rec.position && pose.rotation == rec.rotation && pose.scale == rec.scale) return;
    // A static solid that code moves is a moving one from now on (Bullet's static objects
    // are not meant to move); so is one whose scale changed, rebuilt either way.
    const bool promote = rec.placed && rec.group == PhysicsGroup::Static && !rec.body && IsConvex(rec.kind);
    if (pose.scale != rec.scale || promote) {
        if (promote) rec.moving = true;
        DestroyStandalone(rec);
        CreateStandalone(rec);
        return;
    }
    PlaceStandalone(rec);
}

// ============================================================================
// Bodies
// ============================================================================

void BulletWorld::AddBody(Rigidbody& rb, PhysicsWorld& owner) {
    if (rb.Record()) return;
    auto rec = std::make_unique<BodyRecord>();
    BodyRecord& b = *rec;
    b.rb = &rb;
    b.slot = bodies_.size();
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &b.empty, btVector3(0, 0, 0));
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b);
    b.body->setUserIndex(static_cast<int>(NativeKind::Body));
    b.body->setFriction(kFriction);
    bodies_.push_back(std::move(rec));
    rb.SetRecord(&b, &owner);
    TrackedTransform& node = Track(rb.transform());
    node.body = &b;
    b.controller = ControllerAbove(rb.transform(), nullptr);
    RebuildBody(b);
    // Claim the colliders below that now belong to this body rather than to an outer one.
    for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>(true)) {
        ColliderRecord* cr = c->Record();
        if (!cr || cr->body == &b || c->kind() == Collider::Kind::Controller) continue;
        if (FindBody(*c, nullptr) != &b) continue;
        Detach(*cr);
        Attach(*cr);
    }
}

void BulletWorld::RemoveBody(Rigidbody& rb) {
    BodyRecord* b = rb.Record();
    if (!b) return;
    if (b->inWorld) world_->removeRigidBody(b->body.get());
    b->inWorld = false;
    rb.SetRecord(nullptr, nullptr);
    if (TrackedTransform* node = NodeOf(rb.transform()); node && node->body == b) {
        node->body = nullptr;
        if (node->colliders.empty()) Untrack(*node);
    }
    // Its colliders fall back to an outer body or become static.
    std::vector<ColliderRecord*> attached = b->children;
    attached.insert(attached.end(), b->followers.begin(), b->followers.end());
    for (ColliderRecord* cr : attached) {
        if (cr->compoundChild) {
            cr->compoundChild = false;
            cr->body = nullptr;
            cr->shape.reset();
            cr->childIndex = -1;
        } else {
            DestroyStandalone(*cr);
            cr->body = nullptr;
        }
    }
    b->children.clear();
    b->followers.clear();
    for (ColliderRecord* cr : attached) Attach(*cr);
    const size_t slot = b->slot;
    if (slot + 1 != bodies_.size()) {
        std::swap(bodies_[slot], bodies_.back());
        bodies_[slot]->slot = slot;
    }
    bodies_.pop_back();
}

void BulletWorld::BodyChanged(Rigidbody& rb) {
    BodyRecord* b = rb.Record();
    if (!b) return;
    if (b->kinematic != rb.isKinematic) {
        // Standalone colliders that follow it change group with it.
        RebuildBody(*b);
        std::vector<ColliderRecord*> followers = b->followers;
        for (ColliderRecord* f : followers) {
            Detach(*f);
            Attach(*f);
        }
        return;
    }
    ApplyBodySettings(*b);
}

btTransform BulletWorld::BodyTransform(const BodyRecord& b, const Vector3& p, const Quaternion& q) const {
    return btTransform(ToBt(q), ToBt(p + q * b.comOffset));
}

bool BulletWorld::ChildRelativePose(const BodyRecord&, const ColliderRecord& child, const Vector3& p,
                                    const Quaternion& q, Vector3& relPos, Quaternion& relRot) const {
    const Pose pose = PoseOf(child.collider->transform());
    const Vector3 cp = pose.position;
    const Quaternion cq = pose.rotation;
    const Vector3 cs = pose.scale;
    const Vector3 origin = cp + cq * (cs * child.collider->center);
    const Quaternion inv = glm::inverse(q);
    relPos = inv * (origin - p);
    relRot = glm::normalize(inv * cq);
    return cs == child.scale;
}

void BulletWorld::RebuildBody(BodyRecord& b) {
    btRigidBody& body = *b.body;
    if (b.inWorld) world_->removeRigidBody(&body);
    b.inWorld = false;
    Rigidbody& rb = *b.rb;
    const Pose pose = PoseOf(rb.transform());
    const Vector3 p = pose.position;
    const Quaternion q = pose.rotation;
    b.scale = pose.scale;
    b.kinematic = rb.isKinematic;

    // Child poses in the body's frame; the centre of mass is their volume-weighted mean.
    std::vector<std::pair<Vector3, Quaternion>> poses(b.children.size());
    Vector3 com(0);
    float volume = 0;
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderRecord& child = *b.children[i];
        if (!ChildRelativePose(b, child, p, q, poses[i].first, poses[i].second)) {
            child.scale = PoseOf(child.collider->transform()).scale;
            BuildShape(child, child.scale);
        }
        const float v = ShapeVolume(*child.shape);
        com += poses[i].first * v;
        volume += v;
    }
    b.comOffset = volume > 0 ? com / volume : Vector3(0);
    auto compound = std::make_unique<btCompoundShape>(b.children.size() > 8, static_cast<int>(b.children.size()));
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderRecord& child = *b.children[i];
        child.childIndex = static_cast<int>(i);
        child.position = poses[i].first - b.comOffset;
        child.rotation = poses[i].second;
        child.placed = true;
        compound->addChildShape(btTransform(ToBt(child.rotation), ToBt(child.position)), child.shape.get());
    }
    body.setCollisionShape(b.children.empty() ? static_cast<btCollisionShape*>(&b.empty) : compound.get());
    b.compound = std::move(compound);

    ApplyBodySettings(b);
    const btTransform tr = BodyTransform(b, p, q);
    body.setWorldTransform(tr);
    body.setInterpolationWorldTransform(tr);
    b.writtenPosition = p;
    b.writtenRotation = q;
    const int group = b.kinematic ? PhysicsGroup::Kinematic : PhysicsGroup::Dynamic;
    world_->addRigidBody(&body, group, MaskOf(group));
    b.inWorld = true;
    // addRigidBody gives every body the world's gravity.
    body.setGravity(!b.kinematic && rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
}

void BulletWorld::ApplyBodySettings(BodyRecord& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.kinematic) {
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        float mass = rb.mass;
        if (!(mass >= 1e-4f) || !std::isfinite(mass)) {
            Log::ErrorOnce("physics-mass:" + std::to_string(rb.GetInstanceID()),
                           "Rigidbody on \"" + rb.gameObject().name() + "\": mass must be at least 0.0001; using 0.0001");
            mass = 1e-4f;
        }
        btVector3 inertia(0, 0, 0);
        if (b.children.size() == 1) b.children.front()->shape->calculateLocalInertia(mass, inertia);
        else if (!b.children.empty()) b.compound->calculateLocalInertia(mass, inertia);
        body.setCollisionFlags(flags);
        body.setMassProps(mass, inertia);
        if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    body.updateInertiaTensor();
    const float drag = std::max(0.0f, Finite(rb.drag, 0.0f));
    const float angularDrag = std::max(0.0f, Finite(rb.angularDrag, 0.05f));
    body.setDamping(1.0f - std::exp(-drag), 1.0f - std::exp(-angularDrag));
    body.setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
    if (rb.useGravity && !b.kinematic) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(ToBt(gravity_));
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    // Small fast bodies (projectiles) sweep between steps instead of passing through walls.
    if (!b.kinematic && !b.children.empty()) {
        btTransform identity;
        identity.setIdentity();
        btVector3 mn, mx;
        body.getCollisionShape()->getAabb(identity, mn, mx);
        const btVector3 half = (mx - mn) * 0.5f;
        const float r = std::max(kMinExtent, std::min({half.x(), half.y(), half.z()}));
        body.setCcdMotionThreshold(r);
        body.setCcdSweptSphereRadius(r * 0.8f);
    } else {
        body.setCcdMotionThreshold(0);
    }
}

void BulletWorld::SyncBody(BodyRecord& b) {
    if (!b.inWorld) return;
    const Pose pose = PoseOf(b.rb->transform());
    const Vector3 p = pose.position;
    const Quaternion q = pose.rotation;
    if (pose.scale != b.scale) {
        RebuildBody(b);
        return;
    }
    btRigidBody& body = *b.body;
    if (p != b.writtenPosition || q != b.writtenRotation) {
        const btTransform tr = BodyTransform(b, p, q);
        body.setWorldTransform(tr);
        if (!b.kinematic) {
            // Moved by code: a teleport.
            body.setInterpolationWorldTransform(tr);
            body.activate(true);
        }
        world_->updateSingleAabb(&body);
        b.writtenPosition = p;
        b.writtenRotation = q;
    }
    bool childMoved = false;
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderRecord& child = *b.children[i];
        Vector3 relPos;
        Quaternion relRot;
        if (!ChildRelativePose(b, child, p, q, relPos, relRot)) {
            RebuildBody(b);
            return;
        }
        relPos -= b.comOffset;
        if (NearlyEqual(relPos, child.position, 1e-5f) && NearlyEqual(relRot, child.rotation, 1e-6f)) continue;
        child.position = relPos;
        child.rotation = relRot;
        b.compound->updateChildTransform(static_cast<int>(i), btTransform(ToBt(relRot), ToBt(relPos)), false);
        childMoved = true;
    }
    if (childMoved) {
        b.compound->recalculateLocalAabb();
        world_->updateSingleAabb(&body);
        body.activate(true);
    }
}

// ============================================================================
// Transforms
// ============================================================================

void BulletWorld::QueueBodySync(BodyRecord& b) {
    if (b.syncQueued) return;
    b.syncQueued = true;
    bodiesToSync_.push_back(&b);
}

void BulletWorld::SyncChanged() {
    // Re-placing moves no transform, so the list cannot grow while it is walked; moves made
    // by callbacks later queue on the tracker again.
    tracker_.Take(changed_);
    for (Transform* t : changed_) {
        const std::uint8_t changes = t->TakeChanges();
        TrackedTransform* node = NodeOf(*t);
        if (!node) continue;
        if (changes & Transform::kParentChanged) StampControllers(*node);
        for (ColliderRecord* c : node->colliders) {
            if (c->compoundChild) QueueBodySync(*c->body);
            else SyncStandalone(*c);
        }
        if (node->body) QueueBodySync(*node->body);
    }
    changed_.clear();
    for (BodyRecord* b : bodiesToSync_) {
        b->syncQueued = false;
        SyncBody(*b);
    }
    bodiesToSync_.clear();
}

void BulletWorld::SyncAll() {
    tracker_.Take(changed_);
    for (Transform* t : changed_)
        if (t->TakeChanges() & Transform::kParentChanged)
            if (TrackedTransform* node = NodeOf(*t)) StampControllers(*node);
    changed_.clear();
    for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i]);
    for (size_t i = 0; i < colliders_.size(); ++i) SyncStandalone(*colliders_[i]);
}

void BulletWorld::ApplyPendingMoves() {
    for (auto& b : bodies_) {
        if (!b->hasMovePosition && !b->hasMoveRotation) continue;
        Transform& t = b->rb->transform();
        if (b->hasMovePosition) t.SetPosition(b->movePosition);
        if (b->hasMoveRotation) t.SetRotation(b->moveRotation);
        b->hasMovePosition = b->hasMoveRotation = false;
    }
}

void BulletWorld::WriteBack() {
    // What sits below a body moved with it: its transforms queue for the next sync.
    for (size_t i = 0; i < bodies_.size(); ++i) {
        BodyRecord& b = *bodies_[i];
        if (b.kinematic || !b.inWorld || !b.body->isActive()) continue;
        const btTransform& tr = b.body->getWorldTransform();
        const Quaternion q = FromBt(tr.getRotation());
        const Vector3 p = FromBt(tr.getOrigin()) - q * b.comOffset;
        Transform& t = b.rb->transform();
        if (p == b.writtenPosition && q == b.writtenRotation) continue;
        t.SetPositionAndRotation(p, q);
        const Pose written = PoseOf(t);
        b.writtenPosition = written.position;
        b.writtenRotation = written.rotation;
    }
}

// ============================================================================
// Step and events
// ============================================================================

void BulletWorld::Step(float dt) {
    if (!(dt > 0)) return;
    ApplyPendingMoves();
    EnsureSynced();
    for (auto& b : bodies_)
        if (!b->kinematic) b->preStepVelocity = FromBt(b->body->getLinearVelocity());
    world_->stepSimulation(dt, 0, dt);
    WriteBack();
    CollectTouches();
    DeliverEvents();
}

Vector3 BulletWorld::ColliderVelocity(const Collider& c, bool preStep) const {
    const ColliderRecord* rec = c.Record();
    if (!rec) return Vector3(0);
    if (rec->kind == Collider::Kind::Controller) return static_cast<const CharacterController&>(c).velocity();
    if (!rec->body) return Vector3(0);
    if (!rec->body->kinematic && preStep) return rec->body->preStepVelocity;
    return FromBt(rec->body->body->getLinearVelocity());
}

void BulletWorld::CollectTouches() {
    touches_.clear();
    contacts_.clear();
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const btManifoldPoint& first = m->getContactPoint(0);
        ColliderRecord* r0 = ResolveRecord(o0, first.m_index0);
        ColliderRecord* r1 = ResolveRecord(o1, first.m_index1);
        if (!r0 || !r1 || r0 == r1) continue;
        if (r0->body && r0->body == r1->body) continue;
        // A character capsule never meets its own hitboxes or zones.
        if (r0->kind == Collider::Kind::Controller && UnderController(r1->controller, r0)) continue;
        if (r1->kind == Collider::Kind::Controller && UnderController(r0->controller, r1)) continue;
        const bool trigger = r0->trigger || r1->trigger;
        if (!trigger && !IsDynamic(o0) && !IsDynamic(o1)) continue;
        const float threshold = trigger ? 0.0f : kTouchDistance;
        Collider* c0 = r0->collider;
        Collider* c1 = r1->collider;
        const bool swap = c0->GetInstanceID() > c1->GetInstanceID();
        Touch t{};
        t.trigger = trigger;
        t.begin = static_cast<int>(contacts_.size());
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > threshold) continue;
            ContactPoint cp;
            cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            const Vector3 n = FromBt(pt.m_normalWorldOnB);  // from object 1 towards object 0
            cp.normal = swap ? -n : n;
            cp.separation = pt.getDistance();
            contacts_.push_back(cp);
        }
        t.count = static_cast<int>(contacts_.size()) - t.begin;
        if (t.count == 0) continue;
        if (swap) std::swap(c0, c1);
        t.c0 = c0;
        t.c1 = c1;
        t.id0 = c0->GetInstanceID();
        t.id1 = c1->GetInstanceID();
        t.v0 = ColliderVelocity(*c0, true);
        t.v1 = ColliderVelocity(*c1, true);
        touches_.push_back(t);
    }
    std::sort(touches_.begin(), touches_.end(), [](const Touch& a, const Touch& b) {
        if (a.id0 != b.id0) return a.id0 < b.id0;
        if (a.id1 != b.id1) return a.id1 < b.id1;
        return a.trigger < b.trigger;
    });
}

void BulletWorld::DeliverEvents() {
    auto keyLess = [](std::int64_t a0, std::int64_t a1, bool at, std::int64_t b0, std::int64_t b1, bool bt) {
        if (a0 != b0) return a0 < b0;
        if (a1 != b1) return a1 < b1;
        return at < bt;
    };
    next_.clear();
    events_.clear();
    size_t i = 0, j = 0;
    while (i < touches_.size() || j < active_.size()) {
        size_t k = i;
        if (i < touches_.size())
            while (k < touches_.size() && touches_[k].id0 == touches_[i].id0 && touches_[k].id1 == touches_[i].id1 &&
                   touches_[k].trigger == touches_[i].trigger)
                ++k;
        const bool haveTouch = i < touches_.size();
        const bool haveActive = j < active_.size();
        const Touch* t = haveTouch ? &touches_[i] : nullptr;
        const Pair* a = haveActive ? &active_[j] : nullptr;
        if (haveTouch && (!haveActive || keyLess(t->id0, t->id1, t->trigger, a->id0, a->id1, a->trigger))) {
            next_.push_back({t->id0, t->id1, t->trigger, Ref<Collider>(t->c0), Ref<Collider>(t->c1)});
            events_.push_back({EventKind::Enter, true, next_.size() - 1, i, k});
            i = k;
        } else if (haveActive && (!haveTouch || keyLess(a->id0, a->id1, a->trigger, t->id0, t->id1, t->trigger))) {
            events_.push_back({EventKind::Exit, false, j, 0, 0});
            ++j;
        } else {
            next_.push_back(*a);
            events_.push_back({EventKind::Stay, true, next_.size() - 1, i, k});
            i = k;
            ++j;
        }
    }
    for (const Event& e : events_) {
        const Pair& p = e.fromNew ? next_[e.pair] : active_[e.pair];
        const Ref<Collider> first = p.c0, second = p.c1;
        if (!first || !second) continue;
        if (p.trigger) {
            DeliverTrigger(e.kind, *first, *second);
            if (first && second) DeliverTrigger(e.kind, *second, *first);
        } else {
            const Touch* begin = touches_.data() + e.touchBegin;
            const Touch* end = touches_.data() + e.touchEnd;
            DeliverCollision(e.kind, *first, *second, begin, end, true, e.kind == EventKind::Enter);
            if (first && second) DeliverCollision(e.kind, *second, *first, begin, end, false, e.kind == EventKind::Enter);
        }
    }
    std::swap(active_, next_);
}

void BulletWorld::DeliverTrigger(EventKind kind, Collider& self, Collider& other) {
    Ref<Collider> otherAlive(&other);
    GameObject& object = self.gameObject();
    Rigidbody* rb = self.attachedRigidbody();
    GameObject* bodyObject = rb && &rb->gameObject() != &object ? &rb->gameObject() : nullptr;
    Ref<GameObject> bodyAlive(bodyObject);
    auto call = [&](Component& c) {
        if (!otherAlive) return;
        switch (kind) {
            case EventKind::Enter: c.OnTriggerEnter(other); break;
            case EventKind::Stay: c.OnTriggerStay(other); break;
            case EventKind::Exit: c.OnTriggerExit(other); break;
        }
    };
    ForEachComponent(object, call);
    if (bodyObject && bodyAlive) ForEachComponent(*bodyObject, call);
}

void BulletWorld::DeliverCollision(EventKind kind, Collider& self, Collider& other, const Touch* begin,
                                   const Touch* end, bool selfIsFirst, bool preStep) {
    Ref<Collider> otherAlive(&other);
    Collision& col = collision_;
    col.collider = &other;
    col.thisCollider = &self;
    col.rigidbody = other.attachedRigidbody();
    col.contacts.clear();
    if (kind != EventKind::Exit) {
        for (const Touch* t = begin; t != end; ++t)
            for (int c = t->begin; c < t->begin + t->count; ++c) {
                ContactPoint cp = contacts_[static_cast<size_t>(c)];
                if (!selfIsFirst) cp.normal = -cp.normal;
                col.contacts.push_back(cp);
            }
    }
    if (preStep && begin != end) col.relativeVelocity = selfIsFirst ? begin->v1 - begin->v0 : begin->v0 - begin->v1;
    else col.relativeVelocity = ColliderVelocity(other, false) - ColliderVelocity(self, false);

    GameObject& object = self.gameObject();
    Rigidbody* rb = self.attachedRigidbody();
    GameObject* bodyObject = rb && &rb->gameObject() != &object ? &rb->gameObject() : nullptr;
    Ref<GameObject> bodyAlive(bodyObject);
    auto call = [&](Component& c) {
        if (!otherAlive) return;
        switch (kind) {
            case EventKind::Enter: c.OnCollisionEnter(col); break;
            case EventKind::Stay: c.OnCollisionStay(col); break;
            case EventKind::Exit: c.OnCollisionExit(col); break;
        }
    };
    ForEachComponent(object, call);
    if (bodyObject && bodyAlive) ForEachComponent(*bodyObject, call);
}

// ============================================================================
// Queries
// ============================================================================

namespace {

int TreeOf(const btCollisionObject* o, int child) { return BulletWorld::TreeIndexOf(o, child); }

bool Accepts(const ColliderRecord* rec, int layerMask, bool triggers) {
    if (!rec || (rec->trigger && !triggers)) return false;
    const int layer = rec->collider->gameObject().layer();
    return (static_cast<unsigned>(layerMask) >> static_cast<unsigned>(layer) & 1u) != 0;
}

// Broad test on a Bullet object: bodies are judged per child once hit.
bool AcceptsObject(const btCollisionObject* o, int layerMask, bool triggers) {
    if (static_cast<NativeKind>(o->getUserIndex()) == NativeKind::Body) return true;
    return Accepts(static_cast<const ColliderRecord*>(o->getUserPointer()), layerMask, triggers);
}

// The compound child a hit names (bodies and tree compounds), or -1.
int ChildOf(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) {
    const auto kind = static_cast<NativeKind>(o->getUserIndex());
    if ((kind != NativeKind::Body && kind != NativeKind::Tree) || !info) return -1;
    return info->m_triangleIndex;
}

struct QueryFilter {
    int layerMask;
    bool triggers;
};

struct ClosestRay : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    btVector3 normal;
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
        if (!Accepts(rec, filter.layerMask, filter.triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        collider = rec->collider;
        tree = TreeOf(r.m_collisionObject, child);
        return m_closestHitFraction;
    }
};

}  // namespace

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
    if (Math::Dot(hit.normal, unitDir) > 0) hit.normal = -hit.normal;
    hit.collider = cb.collider;
    hit.treeIndex = cb.tree;
    return true;
}

namespace {

template <class RawHit>
struct AllRays : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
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
            if (h.object != r.m_collisionObject || h.child != child) continue;
            if (r.m_hitFraction < h.fraction) {
                h.fraction = r.m_hitFraction;
                h.normal = normalInWorldSpace ? r.m_hitNormalLocal
                                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            }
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

int BulletWorld::RaycastAll(const Vector3& from, const Vector3& unitDir, float distance, int layerMask, bool triggers,
                            std::vector<RaycastHit>& hits) {
    hits.clear();
    EnsureSynced();
    rawHits_.clear();
    AllRays<RawHit> cb({layerMask, triggers}, rawHits_);
    world_->rayTest(ToBt(from), ToBt(from + unitDir * distance), cb);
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
        if (cp.getDistance() > 1e-4f) return 0;
        const bool firstIsSelf = w0->getCollisionObject() == self;
        const btCollisionObject* other = firstIsSelf ? w1->getCollisionObject() : w0->getCollisionObject();
        const auto kind = static_cast<NativeKind>(other->getUserIndex());
        const int child = kind == NativeKind::Body || kind == NativeKind::Tree ? (firstIsSelf ? index1 : index0) : -1;
        ColliderRecord* rec = BulletWorld::ResolveRecord(other, child);
        if (!Accepts(rec, filter.layerMask, filter.triggers)) return 0;
        if (std::find(out.begin(), out.end(), rec->collider) == out.end()) out.push_back(rec->collider);
        return 0;
    }
};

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
        if (r.m_hitFraction <= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(direction) >= 0) return m_closestHitFraction;  // touching at the start, moving away
        const int child = ChildOf(r.m_hitCollisionObject, r.m_localShapeInfo);
        const ColliderRecord* rec = BulletWorld::ResolveRecord(r.m_hitCollisionObject, child);
        if (!Accepts(rec, filter.layerMask, filter.triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = n;
        point = r.m_hitPointLocal;
        collider = rec->collider;
        tree = TreeOf(r.m_hitCollisionObject, child);
        return m_closestHitFraction;
    }
};

}  // namespace

int BulletWorld::OverlapSphere(const Vector3& center, float radius, int layerMask, bool triggers,
                               std::vector<Collider*>& out) {
    out.clear();
    EnsureSynced();
    scratchSphere_->setUnscaledRadius(std::max(radius, kMinExtent));
    btTransform tr;
    tr.setIdentity();
    tr.setOrigin(ToBt(center));
    scratchObject_->setWorldTransform(tr);
    OverlapCollector cb({layerMask, triggers}, scratchObject_.get(), out);
    world_->contactTest(scratchObject_.get(), cb);
    return static_cast<int>(out.size());
}

bool BulletWorld::ConvexCast(const btConvexShape& shape, const btQuaternion& orientation, const Vector3& from,
                             const Vector3& unitDir, float distance, int layerMask, bool triggers, RaycastHit& hit) {
    EnsureSynced();
    const btTransform a(orientation, ToBt(from)), b(orientation, ToBt(from + unitDir * distance));
    ClosestConvex cb({layerMask, triggers}, ToBt(unitDir));
    world_->convexSweepTest(&shape, a, b, cb);
    if (!cb.collider) return false;
    hit.distance = cb.m_closestHitFraction * distance;
    hit.point = FromBt(cb.point);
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
    if (o == self->object.get()) return true;
    switch (static_cast<NativeKind>(o->getUserIndex())) {
        case NativeKind::Collider:
        case NativeKind::Tree: {
            const auto* rec = static_cast<const ColliderRecord*>(o->getUserPointer());
            return rec->trigger || UnderController(rec->controller, self);
        }
        case NativeKind::Body: return UnderController(static_cast<const BodyRecord*>(o->getUserPointer())->controller, self);
    }
    return true;
}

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
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Contacts the capsule slides along or leaves do not stop it.
        if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
        const int c = ChildOf(r.m_hitCollisionObject, r.m_localShapeInfo);
        if (!BulletWorld::ResolveRecord(r.m_hitCollisionObject, c)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = n;
        point = r.m_hitPointLocal;
        object = r.m_hitCollisionObject;
        child = c;
        return m_closestHitFraction;
    }
};

struct ControllerPenetration : btCollisionWorld::ContactResultCallback {
    const ColliderRecord* self;
    float deepest = 0;
    btVector3 normal{0, 0, 0};
    explicit ControllerPenetration(const ColliderRecord* s) : self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return !IgnoredByController(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
    }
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
    btVector3 min, max;
    CulledTriangles(btTriangleCallback& next, const btVector3& lo, const btVector3& hi) : inner(next), min(lo), max(hi) {}
    void processTriangle(btVector3* t, int partId, int triangleIndex) override {
        for (int axis = 0; axis < 3; ++axis) {
            const btScalar lo = btMin(t[0][axis], btMin(t[1][axis], t[2][axis]));
            const btScalar hi = btMax(t[0][axis], btMax(t[1][axis], t[2][axis]));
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
        if (fraction > result.m_closestHitFraction) return fraction;
        btCollisionWorld::LocalShapeInfo info{partId, triangleIndex};
        btCollisionWorld::LocalConvexResult hit(object, &info, normal, point, fraction);
        return result.addSingleResult(hit, true);
    }
};

// Bullet's convex sweep, with the height-field case culled (see CulledTriangles).
struct SweepBroadphase : btBroadphaseRayCallback {
    const btConvexShape& shape;
    btTransform from, to;
    btCollisionWorld::ConvexResultCallback& result;
    SweepBroadphase(const btConvexShape& s, const btTransform& a, const btTransform& b, btCollisionWorld::ConvexResultCallback& r)
        : shape(s), from(a), to(b), result(r) {
        const btVector3 delta = to.getOrigin() - from.getOrigin();
        const btVector3 dir = delta.fuzzyZero() ? btVector3(0, 0, 0) : delta.normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(delta);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        if (result.m_closestHitFraction == 0) return false;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!result.needsCollision(object->getBroadphaseHandle())) return true;
        const btCollisionShape* target = object->getCollisionShape();
        if (target->getShapeType() != TERRAIN_SHAPE_PROXYTYPE) {
            btCollisionWorld::objectQuerySingle(&shape, from, to, object, target, object->getWorldTransform(), result, 0);
            return true;
        }
        const auto* field = static_cast<const btConcaveShape*>(target);
        const btTransform toLocal = object->getWorldTransform().inverse();
        const btVector3 a = toLocal * from.getOrigin(), b = toLocal * to.getOrigin();
        btVector3 boxMin, boxMax;
        shape.getAabb(btTransform(toLocal.getBasis() * to.getBasis()), boxMin, boxMax);
        btVector3 lo = a, hi = a;
        lo.setMin(b);
        hi.setMax(b);
        lo += boxMin;
        hi += boxMax;
        TriangleSweepBridge cast(&shape, from, to, result, object, field->getMargin());
        cast.m_hitFraction = result.m_closestHitFraction;
        cast.m_allowedPenetration = 0;
        CulledTriangles culled(cast, lo, hi);
        field->processAllTriangles(&culled, lo, hi);
        return true;
    }
};

}  // namespace

bool BulletWorld::SweepCapsule(const Vector3& from, const Vector3& to, float radius, float height,
                               const ColliderRecord& self, RaycastHit& hit) {
    const Vector3 delta = to - from;
    const float length = Math::Magnitude(delta);
    if (!(length > 1e-6f)) return false;
    const btCapsuleShape capsule(radius, std::max(0.0f, height - 2.0f * radius));
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(ToBt(from));
    b.setOrigin(ToBt(to));
    ControllerSweep cb(&self, ToBt(delta / length));
    SweepBroadphase sweep(capsule, a, b, cb);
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

Vector3 BulletWorld::PenetrationPush(CharacterController& controller, const Vector3& center) {
    ColliderRecord* rec = controller.Record();
    if (!rec || !rec->object) return Vector3(0);
    btCollisionObject& self = *rec->object;
    const btTransform saved = self.getWorldTransform();
    btTransform at;
    at.setIdentity();
    at.setOrigin(ToBt(center));
    self.setWorldTransform(at);
    ControllerPenetration cb(rec);
    world_->contactTest(&self, cb);
    self.setWorldTransform(saved);
    if (cb.deepest > -kPenetrationSlop) return Vector3(0);
    return Math::Normalized(FromBt(cb.normal)) * (-cb.deepest);
}

namespace {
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
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }
};
}  // namespace

bool BulletWorld::ProbeSurface(const Vector3& from, float distance, const ColliderRecord& self, Vector3& point,
                               Vector3& normal) {
    SurfaceProbe cb(&self);
    world_->rayTest(ToBt(from), ToBt(from - Math::Up * distance), cb);
    if (!cb.m_collisionObject) return false;
    point = from - Math::Up * (distance * cb.m_closestHitFraction);
    normal = Math::Normalized(FromBt(cb.normal));
    if (normal.y < 0) normal = -normal;
    return true;
}
