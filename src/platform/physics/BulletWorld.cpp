// BulletWorld, part one: construction, the collider and body records, shapes (terrain trees
// included) and rigid bodies. The other parts: BulletSync.cpp (tracked transforms and their
// sync), BulletEvents.cpp (the step and its callbacks), BulletQueries.cpp (queries and the
// character controller's sweeps).

#include "platform/physics/BulletWorld.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/log/Log.h"
#include "platform/physics/BulletWorldInternal.h"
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

using namespace BulletInternal;

namespace {

// Limits one terrain to 4097 x 4097 samples, about 16.8 million floats or 67 MB in rec.heights;
// BuildShape clamps larger resolutions to this.
constexpr int kMaxTerrainResolution = 4097;
// Trees are grouped into compounds per square of this many metres: few Bullet objects for the
// per-step passes, few children for each contact test against a compound.
constexpr float kTreeCellSize = 48.0f;

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The set of groups that a member of the given group accepts. Bullet forms a pair when both sides
// accept each other, so a change here must be mirrored in the other group's case. Kinematic and
// StaticTrigger name each other and so pair up; Kinematic and Static do not, so hitboxes and
// kinematic bodies create no pairs with level geometry.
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

bool NearlyEqual(const Vector3& a, const Vector3& b, float eps) {
    return std::abs(a.x - b.x) <= eps && std::abs(a.y - b.y) <= eps && std::abs(a.z - b.z) <= eps;
}
bool NearlyEqual(const Quaternion& a, const Quaternion& b, float eps) {
    return std::abs(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1.0f) <= eps;
}

// Weights the centre of mass in RebuildBody. Spheres and capsules use exact formulas; other shapes
// use their unrotated bounding box, which for a box is its own volume. The floor of 1e-9 keeps a
// flat shape from contributing a zero weight.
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
            // Bullet's half height covers just the cylinder, so the two end caps are added as one
            // full sphere.
            return Math::Pi * r * r * (2.0f * c.getHalfHeight()) + 4.0f / 3.0f * Math::Pi * r * r * r;
        }
        default:
            shape.getAabb(identity, mn, mx);
            return std::max(1e-9f, (mx.x() - mn.x()) * (mx.y() - mn.y()) * (mx.z() - mn.z()));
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
        // The base call comes first because it creates the broadphase handle that AddMover tests.
        btDiscreteDynamicsWorld::addRigidBody(body);
        AddMover(body);
    }
    void addRigidBody(btRigidBody* body, int group, int mask) override {
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        AddMover(body);
    }
    void removeRigidBody(btRigidBody* body) override {
        // Filling the gap with the last entry is enough, since the order of movers_ carries no
        // meaning. The pointer has to go before the body is freed, or the per-step passes would
        // follow a dangling one.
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
        // Sleeping bodies are skipped as well, so code that moves one must refresh its bounds
        // itself, as SyncBody does with updateSingleAabb.
        for (btRigidBody* body : movers_)
            if (body->isActive() && !body->isKinematicObject()) updateSingleAabb(body);
    }

protected:
    // Bullet derives a kinematic body's velocity from its change of pose over the step, and
    // contacts use that velocity to push dynamic bodies. A kinematic body missing from movers_
    // would move without any velocity.
    void saveKinematicState(btScalar timeStep) override {
        for (btRigidBody* body : movers_)
            if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) body->saveKinematicState(timeStep);
    }

private:
    void AddMover(btRigidBody* body) {
        // A massless kinematic body can answer true to isStaticObject, hence the second test. A
        // body without a broadphase handle was not really added to the world and is left out.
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

// Bullet holds raw pointers to the objects, so they leave the world here while the world and the
// records are both still alive. Clearing each component's record matters as much: a Collider or
// Rigidbody can outlive this world, and it must not keep a pointer to a freed record.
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
    // A vector with a NaN or infinite component is ignored and the former gravity stays, since one
    // such value would spread into every body's velocity.
    if (!Math::IsFinite(g)) return;
    gravity_ = g;
    world_->setGravity(ToBt(g));
    // Bullet's own setGravity passes over sleeping bodies, so the new value is written to each
    // body here. This does not wake them; they fall under it once something else activates them.
    for (auto& b : bodies_)
        if (!b->kinematic && b->rb->useGravity) b->body->setGravity(ToBt(g));
}

// ============================================================================
// Records
// ============================================================================

ColliderRecord* BulletWorld::ResolveRecord(const btCollisionObject* object, int childIndex) {
    // The user index says what type the user pointer has, so both must be set together wherever an
    // object is created. An object that carries none of these kinds resolves to null.
    if (!object) return nullptr;
    switch (static_cast<NativeKind>(object->getUserIndex())) {
        case NativeKind::Collider:
        case NativeKind::Tree: return static_cast<ColliderRecord*>(object->getUserPointer());
        case NativeKind::Body: {
            auto* b = static_cast<BodyRecord*>(object->getUserPointer());
            // Children are stored in the order RebuildBody adds them to the compound, so Bullet's
            // child index is directly an index into the list.
            if (childIndex >= 0 && childIndex < static_cast<int>(b->children.size())) return b->children[childIndex];
            // Without a usable child index a body with one collider is still unambiguous. With two
            // or more there is no telling which was hit, and the result is null.
            if (b->children.size() == 1) return b->children.front();
            return nullptr;
        }
    }
    return nullptr;
}

// Translates a hit on a tree compound into an index in the terrain's tree list: the object's
// second user index picks the cell, and the cell's childTree maps the compound child to the tree.
// Returns -1 for anything that is not a tree or is out of range.
int BulletWorld::TreeIndexOf(const btCollisionObject* object, int childIndex) {
    if (!object || static_cast<NativeKind>(object->getUserIndex()) != NativeKind::Tree) return -1;
    const auto* rec = static_cast<const ColliderRecord*>(object->getUserPointer());
    const int cell = object->getUserIndex2();
    if (cell < 0 || cell >= static_cast<int>(rec->treeCells.size())) return -1;
    const auto& trees = rec->treeCells[static_cast<size_t>(cell)].childTree;
    return childIndex >= 0 && childIndex < static_cast<int>(trees.size()) ? trees[static_cast<size_t>(childIndex)] : -1;
}

Collider* BulletWorld::Resolve(const btCollisionObject* object, int childIndex, int* treeIndex) {
    // Set before the lookup so that the caller reads -1 on the failure path too.
    if (treeIndex) *treeIndex = -1;
    ColliderRecord* rec = ResolveRecord(object, childIndex);
    if (!rec) return nullptr;
    if (treeIndex) *treeIndex = TreeIndexOf(object, childIndex);
    return rec->collider;
}

// Does nothing when the collider already has a record. The controller and the moving flag are
// settled before Attach, because CreateStandalone chooses the collision group from them.
void BulletWorld::AddCollider(Collider& collider, PhysicsWorld& owner) {
    if (collider.Record()) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->collider = &collider;
    rec->transform = &collider.transform();
    rec->kind = collider.kind();
    // Position in colliders_, which lets RemoveCollider drop the record without a search. It must
    // be kept right whenever the vector is reordered.
    rec->slot = colliders_.size();
    // The reference stays valid as colliders_ grows or is reordered, since the vector holds owning
    // pointers and the record itself does not move. Transforms, bodies and Bullet objects rely on
    // that too.
    ColliderRecord& r = *rec;
    colliders_.push_back(std::move(rec));
    collider.SetRecord(&r, &owner);
    TrackedTransform& node = Track(collider.transform());
    node.colliders.push_back(&r);
    r.controller = ControllerAbove(collider.transform(), &r);
    // Hitboxes move with their character: kinematic from the start.
    r.moving = r.controller != nullptr && IsConvex(r.kind);
    Attach(r);
    // Colliders below that were added earlier looked for a controller before this one existed, so
    // they have to be visited again.
    if (r.kind == Collider::Kind::Controller) StampControllersBelow(collider.transform());
}

void BulletWorld::RemoveCollider(Collider& collider) {
    ColliderRecord* rec = collider.Record();
    if (!rec) return;
    // Detaching comes first, while the record still knows its body and its Bullet object.
    Detach(*rec);
    collider.SetRecord(nullptr, nullptr);
    const bool wasController = rec->kind == Collider::Kind::Controller;
    if (TrackedTransform* node = NodeOf(*rec->transform)) {
        std::erase(node->colliders, rec);
        // A transform is tracked for as long as a collider or a body uses it; the last one to
        // leave ends the tracking.
        if (node->colliders.empty() && !node->body) Untrack(*node);
    }
    // Records that named it as their controller (also any moved away since the last sync).
    if (wasController) {
        for (auto& other : colliders_)
            if (other->controller == rec) other->controller = nullptr;
        for (auto& b : bodies_)
            if (b->controller == rec) b->controller = nullptr;
    }
    const size_t slot = rec->slot;
    // Swap with the last record, then pop. With five records and slot 1 removed, the record from
    // slot 4 lands in slot 1 and its slot field becomes 1.
    if (slot + 1 != colliders_.size()) {
        std::swap(colliders_[slot], colliders_.back());
        colliders_[slot]->slot = slot;
    }
    colliders_.pop_back();
    // By now rec is freed, which is why wasController was copied and the collider itself is used
    // here. The colliders below may have another controller further up.
    if (wasController) StampControllersBelow(collider.transform());
}

// ============================================================================
// Shapes and standalone objects
// ============================================================================

bool BulletWorld::BuildShape(ColliderRecord& rec, const Vector3& scale) {
    Collider& c = *rec.collider;
    const Vector3 a = glm::abs(scale);
    // The key holds both the collider's id and the message, so two different problems on one
    // collider are reported separately.
    auto report = [&](const std::string& what) {
        Log::ErrorOnce("physics-shape:" + std::to_string(c.GetInstanceID()) + what,
                       std::string("Collider on \"") + c.gameObject().name() + "\": " + what);
    };
    rec.shape.reset();
    switch (rec.kind) {
        case Collider::Kind::Box: {
            const Vector3 size = static_cast<BoxCollider&>(c).size;
            if (!Math::IsFinite(size)) report("box size is not finite; using 1");
            // Bullet takes half extents. A size of (2, 1, 1) with scale (1, -3, 1) gives (1, 1.5,
            // 0.5): mirroring does not matter to a box. The minimum keeps a zero size from making
            // a degenerate shape.
            Vector3 half = glm::abs((Math::IsFinite(size) ? size : Vector3(1)) * a) * 0.5f;
            half = glm::max(half, Vector3(kMinExtent));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            // The margin lies inside the box's outer size, so it has to stay smaller than the
            // thinnest half extent. A board with a half height of 0.02 gets 0.01 instead of 0.04.
            box->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
            rec.shape = std::move(box);
            return true;
        }
        case Collider::Kind::Sphere: {
            // A sphere cannot be stretched, so the largest axis scale applies to the whole of it:
            // radius 0.5 under scale (1, 2, 3) becomes 1.5.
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
            // The radius follows the larger scale of the two axes across the capsule, and the
            // height follows the scale along it.
            const float radial = axis == 0 ? std::max(a.y, a.z) : axis == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
            const float r = std::max(kMinExtent, std::abs(Finite(cap.radius, 0.5f)) * radial);
            // The height includes both round ends, while Bullet wants the cylinder between them.
            // Direction 1, radius 0.5 and height 2 under scale (1, 3, 2) give r = 2 x 0.5 = 1, h =
            // 6 and a cylinder of 4. A height under two radii is raised to that, leaving a
            // cylinder of 0, which is a sphere.
            const float h = std::max(std::abs(Finite(cap.height, 2.0f)) * a[axis], 2.0f * r);
            if (axis == 0) rec.shape = std::make_unique<btCapsuleShapeX>(r, h - 2.0f * r);
            else if (axis == 1) rec.shape = std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
            else rec.shape = std::make_unique<btCapsuleShapeZ>(r, h - 2.0f * r);
            return true;
        }
        case Collider::Kind::Controller: {
            auto& cc = static_cast<CharacterController&>(c);
            // A controller's capsule stands along y, so just the x and z scales widen it. The
            // height works as for a capsule collider.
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
                // A vertex that is not finite becomes the origin instead of being dropped, because
                // dropping it would shift the indices of all later vertices. The signed scale is
                // used here, so a negative one mirrors the mesh.
                const Vector3 s = Math::IsFinite(v) ? v * scale : Vector3(0);
                rec.meshVertices.insert(rec.meshVertices.end(), {s.x, s.y, s.z});
            }
            const int vertexCount = static_cast<int>(mesh.vertices.size());
            // Starts with the leftovers that do not fill a triangle. Ten indices form three
            // triangles and leave one; if one of those triangles is out of range, the count
            // reported is 4.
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
            // Bullet reads the index and vertex arrays in place through these pointers. The two
            // vectors must neither be resized nor freed while the shape exists, which is why they
            // live in the record.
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
            // The same expression stands in BuildTrees and PlaceStandalone. All three must agree,
            // or the trees and the placement would no longer match the surface.
            const Vector3 size = Math::IsFinite(terrain.size) ? glm::max(glm::abs(terrain.size), Vector3(kMinExtent))
                                                              : Vector3(100, 30, 100);
            rec.heights.assign(samples, 0.0f);
            // The array was filled with zeros above, so missing samples are flat ground at height
            // 0, and surplus ones are ignored by the loop's bound.
            for (size_t i = 0; i < samples && i < terrain.heights.size(); ++i)
                rec.heights[i] = Math::Clamp01(Finite(terrain.heights[i], 0.0f)) * size.y;
            // The heights are already in metres here, so the shape's range is 0 to size.y and its
            // vertical scale below stays 1. Bullet keeps a pointer to rec.heights instead of a
            // copy.
            auto field = std::make_unique<btHeightfieldTerrainShape>(res, res, rec.heights.data(), 0.0f, size.y, 1, false);
            // A row of res samples has res - 1 gaps between them: 513 samples across 1000 metres
            // lie 1000 / 512, about 1.95 metres, apart.
            field->setLocalScaling(btVector3(size.x / static_cast<float>(res - 1), 1.0f, size.z / static_cast<float>(res - 1)));
            field->buildAccelerator();
            rec.shape = std::move(field);
            return true;
        }
    }
    return false;
}

// Gives a collider its own Bullet object, as opposed to being a child in a body's compound. When
// BuildShape yields nothing rec.object stays null, and the other standalone functions test for
// that.
void BulletWorld::CreateStandalone(ColliderRecord& rec) {
    rec.scale = PoseOf(rec.collider->transform()).scale;
    rec.placed = false;
    if (!BuildShape(rec, rec.scale)) return;
    using namespace PhysicsGroup;
    // The order of these tests decides. A controller is Kinematic whatever else is set, and a
    // trigger is sorted out before solids. A solid that belongs to a dynamic body yet stands alone
    // goes into Static, and a mesh or terrain without a body is Static even if marked moving.
    if (rec.kind == Collider::Kind::Controller) rec.group = Kinematic;
    else if (rec.trigger) rec.group = rec.body ? MovingTrigger : StaticTrigger;
    else if (rec.body) rec.group = rec.body->kinematic ? Kinematic : Static;
    else rec.group = rec.moving && IsConvex(rec.kind) ? MovingSolid : Static;
    const bool moving = rec.group == Kinematic || rec.group == MovingTrigger || rec.group == MovingSolid;
    int flags = rec.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    // Moving objects are made as massless kinematic rigid bodies, so that saveKinematicState can
    // give them a velocity. Disabling deactivation keeps them from falling asleep, in which state
    // that pass would skip them.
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
        // A plain collision object that sleeps from the start, so that two resting objects do not
        // keep each other's pair active.
        rec.object->setActivationState(ISLAND_SLEEPING);
    }
    rec.object->setUserPointer(&rec);
    rec.object->setUserIndex(static_cast<int>(NativeKind::Collider));
    rec.object->setFriction(kFriction);
    // A collider must not push against the body it belongs to. The object stores this pointer, so
    // it has to be destroyed before the body is, as RemoveBody does.
    if (rec.body) rec.object->setIgnoreCollisionCheck(rec.body->body.get(), true);
    // Placed before it is added, so that the broadphase takes it in at its real position.
    PlaceStandalone(rec);
    // Kinematic objects have to enter through addRigidBody, which is where movers_ picks them up.
    if (moving) world_->addRigidBody(static_cast<btRigidBody*>(rec.object.get()), rec.group, MaskOf(rec.group));
    else world_->addCollisionObject(rec.object.get(), rec.group, MaskOf(rec.group));
    if (rec.kind == Collider::Kind::Terrain) BuildTrees(rec);
}

void BulletWorld::DestroyTrees(ColliderRecord& rec) {
    // Cells emptied by RemoveTree have already left the world and have no broadphase handle. The
    // cells go before treeShapes, since their compounds point at those shapes without owning them.
    for (auto& cell : rec.treeCells)
        if (cell.object && cell.object->getBroadphaseHandle()) world_->removeCollisionObject(cell.object.get());
    rec.treeCells.clear();
    rec.treeShapes.clear();
    rec.treeSlots.clear();
}

void BulletWorld::DestroyStandalone(ColliderRecord& rec) {
    // Has to be read before the object is reset. PlaceStandalone raises the same counter, so it
    // changes both when a static object is placed and when one goes away.
    if (rec.object && rec.object->isStaticObject()) ++staticGeneration_;
    DestroyTrees(rec);
    // For an object that is a rigid body, Bullet's dynamics world forwards this call to
    // removeRigidBody, so movers_ is cleaned up as well.
    if (rec.object) world_->removeCollisionObject(rec.object.get());
    rec.object.reset();
    // The shape goes before the mesh description and the arrays, as it points into them.
    rec.shape.reset();
    rec.mesh.reset();
    rec.meshVertices.clear();
    rec.meshIndices.clear();
    rec.heights.clear();
    rec.placed = false;
}

// Turns the terrain's tree list into one static compound of capsules per occupied ground cell.
// Three tables link them: treeSlots maps a tree to its cell and child, childTree maps a child back
// to its tree, and treeShapes owns the capsules. RemoveTree must keep all three in step.
void BulletWorld::BuildTrees(ColliderRecord& rec) {
    auto& terrain = static_cast<TerrainCollider&>(*rec.collider);
    DestroyTrees(rec);
    const Vector3 size = Math::IsFinite(terrain.size) ? glm::max(glm::abs(terrain.size), Vector3(kMinExtent))
                                                      : Vector3(100, 30, 100);
    // Rounded up so the last strip is covered: 500 metres over 48 gives 11 columns, the last one
    // just 20 metres wide.
    const int columns = std::max(1, static_cast<int>(std::ceil(size.x / kTreeCellSize)));
    const int rows = std::max(1, static_cast<int>(std::ceil(size.z / kTreeCellSize)));
    const size_t count = terrain.treeInstances.size();
    // Sized for the whole tree list, skipped trees included, so that an index here is always the
    // terrain's own tree index.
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
        // Finite wraps the product, so a bad prototype radius and a bad width scale both end in
        // the fallback.
        const float r = std::max(kMinExtent, std::abs(Finite(proto.radius * t.widthScale, 0.3f)));
        const float h = std::max(std::abs(Finite(proto.height * t.heightScale, 6.0f)), 2.0f * r);
        auto shape = std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
        // Relative to the terrain's corner, where every cell's object stands.
        const Vector3 base = Math::IsFinite(t.position) ? t.position * size : Vector3(0);
        // The clamp takes in trees on or beyond the edge. A terrain 480 metres wide has columns 0
        // to 9, and a tree at x = 480 computes 10 and goes into column 9.
        const int column = std::clamp(static_cast<int>(base.x / kTreeCellSize), 0, columns - 1);
        const int row = std::clamp(static_cast<int>(base.z / kTreeCellSize), 0, rows - 1);
        // A reference into cellOf, so the assignment below records the new cell for later trees on
        // the same ground. Squares without trees never get an object.
        int& cell = cellOf[static_cast<size_t>(row * columns + column)];
        if (cell < 0) {
            cell = static_cast<int>(rec.treeCells.size());
            rec.treeCells.emplace_back().compound = std::make_unique<btCompoundShape>(true);
        }
        ColliderRecord::TreeCell& home = rec.treeCells[static_cast<size_t>(cell)];
        btTransform local;
        local.setIdentity();
        // A capsule's origin is its middle, so it is raised to stand on the base. With radius 0.6
        // and height 6 the cylinder is 4.8, and the lift is 2.4 + 0.6 = 3.
        local.setOrigin(ToBt(base + Vector3(0, shape->getHalfHeight() + shape->getRadius(), 0)));
        // The child count is read before addChildShape, when it equals the index the new child is
        // about to receive.
        rec.treeSlots[i] = {cell, home.compound->getNumChildShapes()};
        home.childTree.push_back(static_cast<int>(i));
        home.compound->addChildShape(local, shape.get());
        rec.treeShapes[i] = std::move(shape);
    }
    if (bad)
        Log::ErrorOnce("physics-trees:" + std::to_string(rec.collider->GetInstanceID()),
                       "Terrain \"" + rec.collider->gameObject().name() + "\": " + std::to_string(bad) +
                           " trees name a missing prototype and do not collide");
    // Objects are made after all trees have been sorted in, so each compound has its full bounds
    // when it enters the world.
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
    // The cells entered the world at its origin; this moves them to the terrain's corner and
    // refreshes their bounds.
    PlaceStandalone(rec);
}

// Takes one tree out without rebuilding the terrain. The index is that of the tree list before the
// removal. Returns false for an index outside the known trees or a collider without a record.
bool BulletWorld::RemoveTree(Collider& terrain, int index) {
    ColliderRecord* rec = terrain.Record();
    if (!rec || index < 0 || index >= static_cast<int>(rec->treeSlots.size())) return false;
    const ColliderRecord::TreeSlot slot = rec->treeSlots[static_cast<size_t>(index)];
    if (slot.cell >= 0) {
        ColliderRecord::TreeCell& cell = rec->treeCells[static_cast<size_t>(slot.cell)];
        // The compound moves its last child into the freed place.
        const int last = cell.compound->getNumChildShapes() - 1;
        cell.compound->removeChildShapeByIndex(slot.child);
        // childTree repeats the compound's swap. With trees [4, 9, 12] and child 0 removed, it
        // becomes [12, 9] and the slot of tree 12 now names child 0. This still uses the old tree
        // numbers, so it must come before the renumbering below.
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
    // The capsule is freed here, after its compound has let go of it.
    rec->treeShapes.erase(rec->treeShapes.begin() + index);
    // Brings the numbers in childTree in line with the shortened lists: after tree 4 is gone, 9
    // becomes 8 and 12 becomes 11.
    for (auto& cell : rec->treeCells)
        for (int& tree : cell.childTree)
            if (tree > index) --tree;
    return true;
}

void BulletWorld::PlaceStandalone(ColliderRecord& rec) {
    if (rec.object) PlaceStandalone(rec, PoseOf(*rec.transform));
}

// Moves the object to the given pose and remembers that pose, which SyncStandalone later compares
// with the transform. The pose's scale is not taken over: rec.scale stays the one the shape was
// built with.
void BulletWorld::PlaceStandalone(ColliderRecord& rec, const Pose& pose) {
    if (!rec.object) return;
    if (rec.object->isStaticObject()) ++staticGeneration_;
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
            // Bullet centres a heightfield on its own origin, in height as well, while the
            // terrain's position is its low corner. A size of (100, 30, 100) at the origin
            // therefore puts the object at (50, 15, 50). Rotation is not applied to terrain.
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
            // The centre offset turns with the transform, but no rotation is set, so the capsule
            // itself stays upright.
            tr.setOrigin(ToBt(rec.position + rec.rotation * (rec.scale * rec.collider->center)));
            break;
        case Collider::Kind::Mesh:
            // The vertices were scaled when the shape was built, and a mesh does not use the
            // collider's centre offset.
            tr.setOrigin(ToBt(rec.position));
            tr.setRotation(ToBt(rec.rotation));
            break;
        default:
            tr.setOrigin(ToBt(rec.position + rec.rotation * (rec.scale * rec.collider->center)));
            tr.setRotation(ToBt(rec.rotation));
            break;
    }
    rec.object->setWorldTransform(tr);
    // The step refreshes neither static nor kinematic objects, so without this the broadphase
    // would keep the old bounds. Before the object has entered the world there is no handle and
    // nothing to refresh.
    if (rec.object->getBroadphaseHandle()) world_->updateSingleAabb(rec.object.get());
}

// Brings the object to its transform's current pose, doing as little as the change calls for:
// nothing, a new placement, or a rebuild. The comparisons are exact, so an untouched collider
// costs a pose lookup and no Bullet call.
void BulletWorld::SyncStandalone(ColliderRecord& rec) {
    if (!rec.object) return;
    const Pose pose = PoseOf(*rec.transform);
    if (rec.kind == Collider::Kind::Terrain) {
        // Terrain has neither rotation nor transform scale in its placement, so position is all
        // that is checked.
        if (!rec.placed || pose.position != rec.position) PlaceStandalone(rec, pose);
        return;
    }
    if (rec.placed && pose.position == rec.position && pose.rotation == rec.rotation && pose.scale == rec.scale) return;
    // A static solid that code moves is a moving one from now on (Bullet's static objects
    // are not meant to move); so is one whose scale changed, rebuilt either way.
    const bool promote = rec.placed && rec.group == PhysicsGroup::Static && !rec.body && IsConvex(rec.kind);
    // The group is fixed when an object is added, and the scale when its shape is built, so either
    // change needs a new object. The moving flag must be set first, as CreateStandalone reads it
    // to choose MovingSolid; from the next move on, the group is no longer Static and a plain
    // placement is enough.
    if (pose.scale != rec.scale || promote) {
        if (promote) rec.moving = true;
        DestroyStandalone(rec);
        CreateStandalone(rec);
        return;
    }
    PlaceStandalone(rec, pose);
}

// ============================================================================
// Bodies
// ============================================================================

void BulletWorld::AddBody(Rigidbody& rb, PhysicsWorld& owner) {
    // A second call for the same Rigidbody has no effect.
    if (rb.Record()) return;
    auto rec = std::make_unique<BodyRecord>();
    BodyRecord& b = *rec;
    b.rb = &rb;
    b.slot = bodies_.size();
    // The mass of 1 and the empty shape are placeholders: RebuildBody sets the real ones before
    // the body enters the world.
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
        // A collider below another, nearer body stays with that one.
        if (FindBody(*c, nullptr) != &b) continue;
        Detach(*cr);
        Attach(*cr);
    }
}

// Takes the body out, then attaches its colliders again under whatever owns them next. The
// Rigidbody's record is cleared before that, so the body being removed is no longer registered on
// its component or transform.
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
        // A compound child has no Bullet object of its own, just a shape to release; a follower
        // has an object that must leave the world.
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
    // Runs after all links to the old body are cut, while its record still exists; the record is
    // freed at the end.
    for (ColliderRecord* cr : attached) Attach(*cr);
    const size_t slot = b->slot;
    if (slot + 1 != bodies_.size()) {
        std::swap(bodies_[slot], bodies_.back());
        bodies_[slot]->slot = slot;
    }
    bodies_.pop_back();
}

void BulletWorld::RebuildBodyShape(Rigidbody& rb) {
    // The body keeps the velocity it had: only its shapes move round the new centre.
    BodyRecord* b = rb.Record();
    if (!b) return;
    const btVector3 v = b->body->getLinearVelocity();
    const btVector3 w = b->body->getAngularVelocity();
    // The velocities were read beforehand because a rebuild can reset them. A kinematic body keeps
    // the zeros that ApplyBodySettings gives it.
    RebuildBody(*b);
    if (!b->kinematic) {
        b->body->setLinearVelocity(v);
        b->body->setAngularVelocity(w);
    }
}

void BulletWorld::BodyChanged(Rigidbody& rb) {
    BodyRecord* b = rb.Record();
    if (!b) return;
    // Bullet takes a body's group and mask when it is added, so a switch between kinematic and
    // dynamic needs the removal and adding that RebuildBody does. Other settings can be applied in
    // place.
    if (b->kinematic != rb.isKinematic) {
        // Standalone colliders that follow it change group with it.
        RebuildBody(*b);
        // A copy, since detaching and attaching change the body's own list during the loop.
        std::vector<ColliderRecord*> followers = b->followers;
        for (ColliderRecord* f : followers) {
            Detach(*f);
            Attach(*f);
        }
        return;
    }
    ApplyBodySettings(*b);
}

// Bullet's body origin is the centre of mass, not the transform's position. With an offset of (0,
// 1, 0) and a quarter turn about z, a body whose transform is at the origin sits at (-1, 0, 0).
btTransform BulletWorld::BodyTransform(const BodyRecord& b, const Vector3& p, const Quaternion& q) const {
    return btTransform(ToBt(q), ToBt(p + q * b.comOffset));
}

// Writes the collider's pose in the frame of the body's transform at p and q, before any centre of
// mass offset; callers subtract comOffset themselves. The outputs are filled in either case. The
// return value is false when the collider's scale is no longer the one its shape was built with.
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

// Rebuilds the compound, centre of mass and settings, and adds the body to the world again.
// Anything that changes the list of children, a scale or the kinematic flag has to come through
// here, since child indices and poses are assigned afresh.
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
    // A child of volume 1 at height 0 and one of volume 3 at height 2 give a centre at 6 / 4 =
    // 1.5. Without children it is the transform's own position.
    b.comOffset = volume > 0 ? com / volume : Vector3(0);
    // A custom centre is given in the transform's local units and so takes its scale.
    if (rb.customCenterOfMass) b.comOffset = rb.centerOfMass * b.scale;
    // The first argument gives the compound a bounding tree over its children, used here from nine
    // children up; below that they are simply tested in turn.
    auto compound = std::make_unique<btCompoundShape>(b.children.size() > 8, static_cast<int>(b.children.size()));
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderRecord& child = *b.children[i];
        child.childIndex = static_cast<int>(i);
        child.position = poses[i].first - b.comOffset;
        child.rotation = poses[i].second;
        child.placed = true;
        compound->addChildShape(btTransform(ToBt(child.rotation), ToBt(child.position)), child.shape.get());
    }
    // The body is pointed at its new shape before the assignment below frees the old compound, so
    // it never holds a dangling pointer.
    body.setCollisionShape(b.children.empty() ? static_cast<btCollisionShape*>(&b.empty) : compound.get());
    b.compound = std::move(compound);

    // Needs the finished compound for the inertia and for the sweep radius.
    ApplyBodySettings(b);
    const btTransform tr = BodyTransform(b, p, q);
    body.setWorldTransform(tr);
    // Without this Bullet would interpolate from the old pose to the new one.
    body.setInterpolationWorldTransform(tr);
    // The pose just taken over, so that SyncBody does not mistake it for a move made by code.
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
        // Zero mass also makes Bullet set its static flag next to the kinematic one, which is the
        // case AddMover allows for.
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        // The plain setter refuses to leave the state that disables deactivation. Forcing it works
        // in both directions, and the dynamic branch below needs that.
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        float mass = rb.mass;
        // Written as a negated comparison so that NaN fails it too; infinity passes it and has a
        // test of its own.
        if (!(mass >= 1e-4f) || !std::isfinite(mass)) {
            Log::ErrorOnce("physics-mass:" + std::to_string(rb.GetInstanceID()),
                           "Rigidbody on \"" + rb.gameObject().name() + "\": mass must be at least 0.0001; using 0.0001");
            mass = 1e-4f;
        }
        btVector3 inertia(0, 0, 0);
        // A single collider supplies the inertia of its real shape, while a compound's is
        // estimated from its bounding box. Without colliders the inertia stays zero, which Bullet
        // treats as not turning under torque.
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
    // Bullet keeps (1 - damping) to the power of dt of the velocity, so this damping amounts to
    // exp(-drag x dt). A drag of 1 gives 0.63 and leaves about 37% of the speed after one second;
    // however large the drag, damping does not exceed 1.
    body.setDamping(1.0f - std::exp(-drag), 1.0f - std::exp(-angularDrag));
    body.setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
    if (rb.useGravity && !b.kinematic) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(ToBt(gravity_));
    } else {
        // The flag keeps the world from giving this body its gravity later, when the body is added
        // or gravity changes.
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
        // The smallest half extent is the distance at which a step can carry the body past a thin
        // wall. For a sphere of radius 0.05 sweeping starts above 0.05 metres per step, or 3
        // metres per second at 60 steps. The swept sphere is a little smaller than the body, so
        // resting contacts do not count as hits.
        const float r = std::max(kMinExtent, std::min({half.x(), half.y(), half.z()}));
        body.setCcdMotionThreshold(r);
        body.setCcdSweptSphereRadius(r * 0.8f);
    } else {
        body.setCcdMotionThreshold(0);
    }
}

// Carries changes that code made to the transforms into Bullet: first the body's own pose, then
// the poses of its colliders within it. Any change of scale leads to a full rebuild, which covers
// the rest.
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
    // A transform still at the last written pose was not touched by code, so Bullet's own motion
    // is left alone.
    if (p != b.writtenPosition || q != b.writtenRotation) {
        const btTransform tr = BodyTransform(b, p, q);
        body.setWorldTransform(tr);
        // A kinematic body keeps its old interpolation pose on purpose: saveKinematicState
        // measures the velocity from there to the new pose.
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
        // The tolerances absorb rounding, since the relative pose is computed from world poses and
        // varies slightly as the body moves. An exact comparison would keep updating the compound
        // and waking the body.
        if (NearlyEqual(relPos, child.position, 1e-5f) && NearlyEqual(relRot, child.rotation, 1e-6f)) continue;
        child.position = relPos;
        child.rotation = relRot;
        // Passing false puts off the compound's bounds, which are then recalculated once after the
        // loop however many children moved. The centre of mass stays where the last rebuild put
        // it.
        b.compound->updateChildTransform(static_cast<int>(i), btTransform(ToBt(relRot), ToBt(relPos)), false);
        childMoved = true;
    }
    if (childMoved) {
        b.compound->recalculateLocalAabb();
        world_->updateSingleAabb(&body);
        body.activate(true);
    }
}
