/*
 * Turns a level's static colliders into a navigation mesh on demand and steps a crowd of agents on
 * it. A scene load takes a snapshot of the geometry and marks the mesh out of date; the next call
 * of Mesh() hashes that snapshot, then loads the matching cache file or builds and saves. Crowd()
 * goes through Mesh(), so asking for it can trigger the rebuild, which drops the old crowd and
 * raises the generation number by which agents notice. BeginFrame only moves a crowd that exists
 * and leaves a stale mesh alone.
 */
#include "platform/nav/NavigationWorld.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/app/Program.h"
#include "platform/log/Log.h"
#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

NavigationWorld::NavigationWorld(World& world)
    : world_(world), cacheDirectory_(Program::SaveDirectory()), mesh_(std::make_unique<NavMesh>()) {
    sceneSubscription_ = world.SceneLoaded().Subscribe([this](const SceneInfo&) {
        dirty_ = true;
        loaded_ = std::make_unique<NavGeometry>();
        CollectGeometry(world_, *loaded_);
    });
}

void NavigationWorld::Invalidate() {
    dirty_ = true;
    // Without the snapshot, Mesh() collects the colliders anew instead of reusing those of the
    // last load.
    loaded_.reset();
}

// The subscribed lambda captures this, so it must not outlive the object.
NavigationWorld::~NavigationWorld() { world_.SceneLoaded().Unsubscribe(sceneSubscription_); }

NavigationWorld& NavigationWorld::Of(World& world) {
    NavigationWorld* nav = world.GetSystem<NavigationWorld>();
    if (!nav) nav = world.AddSystem(std::make_unique<NavigationWorld>(world));
    return *nav;
}

// Unlike Of, this adds no system, so callers must handle null.
NavigationWorld* NavigationWorld::Find(const World& world) { return world.GetSystem<NavigationWorld>(); }

std::string NavigationWorld::CachePath(std::uint64_t hash) const {
    // An empty path makes Mesh() neither load nor save. Otherwise hash 0x2a gives
    // navmesh-000000000000002a.bin.
    if (cacheDirectory_.empty()) return {};
    char name[40];
    std::snprintf(name, sizeof(name), "navmesh-%016llx.bin", static_cast<unsigned long long>(hash));
    return cacheDirectory_ + "/" + name;
}

namespace {
// Characters' capsules and hitboxes sit below a character controller.
bool UnderCharacter(const GameObject& object) {
    return object.GetComponentInParent<CharacterController>() != nullptr;
}
}  // namespace

void NavigationWorld::CollectGeometry(const World& world, NavGeometry& geometry) {
    for (Collider* c : world.FindObjectsOfType<Collider>()) {
        if (!c->enabled() || c->isTrigger || !c->gameObject().activeInHierarchy() || c->attachedRigidbody()) continue;
        if (UnderCharacter(c->gameObject())) continue;
        const Transform& t = c->transform();
        switch (c->kind()) {
            case Collider::Kind::Box: {
                const auto* box = static_cast<BoxCollider*>(c);
                geometry.AddBox(t.localToWorldMatrix(), box->center, box->size);
                break;
            }
            case Collider::Kind::Mesh: {
                const auto* mesh = static_cast<MeshCollider*>(c);
                const Matrix4 m = t.localToWorldMatrix();
                const int count = static_cast<int>(mesh->vertices.size());
                // An incomplete triple at the end is dropped: with 7 indices the loop runs for i =
                // 0 and 3 only.
                for (size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
                    const int a = mesh->triangles[i], b = mesh->triangles[i + 1], d = mesh->triangles[i + 2];
                    if (a < 0 || b < 0 || d < 0 || a >= count || b >= count || d >= count) continue;
                    geometry.AddTriangle(Vector3(m * glm::vec4(mesh->vertices[a], 1)), Vector3(m * glm::vec4(mesh->vertices[b], 1)),
                                         Vector3(m * glm::vec4(mesh->vertices[d], 1)));
                }
                break;
            }
            case Collider::Kind::Terrain: {
                const auto* terrain = static_cast<TerrainCollider*>(c);
                const Vector3 corner = t.position();
                const int res = terrain->heightmapResolution;
                // This leaves the switch, so a terrain without a single height cell adds no tree
                // trunks either.
                if (res < 2) break;
                geometry.AddHeightField(corner, terrain->size.x, terrain->size.z, res, [&](int x, int z) {
                    return corner.y + terrain->HeightSample(x, z) * terrain->size.y;
                });
                for (int i = 0; i < terrain->TreeCount(); ++i) {
                    const TreeInstance& tree = terrain->TreeInstances()[static_cast<size_t>(i)];
                    if (tree.prototypeIndex < 0 || tree.prototypeIndex >= static_cast<int>(terrain->treePrototypes.size()))
                        continue;
                    const TreePrototype& proto = terrain->treePrototypes[static_cast<size_t>(tree.prototypeIndex)];
                    geometry.AddUprightPrism(terrain->TreeWorldPosition(i), proto.radius * tree.widthScale,
                                             proto.height * tree.heightScale);
                }
                break;
            }
            default: break;  // spheres and capsules are props that move, not ground
        }
    }
}

NavMesh& NavigationWorld::Mesh() {
    // A clean mesh is returned without hashing again, so a change made through settings() reaches
    // the mesh only after a scene load or Invalidate.
    if (!dirty_) return *mesh_;
    // Cleared before the work, so a level where nothing walkable comes out is not built again on
    // every call.
    dirty_ = false;
    NavGeometry geometry;
    if (loaded_) std::swap(geometry, *loaded_);
    else CollectGeometry(world_, geometry);
    loaded_.reset();
    hash_ = geometry.Hash(settings_);
    // The crowd was made on the old mesh, so it goes before that mesh is replaced. Agent ids die
    // with it; the new generation makes each agent drop its id and register again when it next
    // joins.
    crowd_.reset();
    agents_.clear();
    ++generation_;
    fromCache_ = false;
    const std::string path = CachePath(hash_);
    if (!path.empty() && mesh_->Load(path, hash_)) {
        fromCache_ = true;
        Log::Info("nav: mesh loaded from " + path);
        return *mesh_;
    }
    // With no triangles there is nothing to build, and a fresh object makes sure the previous
    // level's mesh is gone.
    if (geometry.Empty()) {
        mesh_ = std::make_unique<NavMesh>();
        return *mesh_;
    }
    const auto start = std::chrono::steady_clock::now();
    // hardware_concurrency may return 0 when the count is unknown; that gives 1 thread, while 16
    // cores give 4.
    const int threads = static_cast<int>(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    if (!mesh_->Build(geometry, settings_, threads)) {
        Log::Warning("nav: the level has no walkable surface (" + std::to_string(geometry.TriangleCount()) + " triangles)");
        return *mesh_;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    Log::Info("nav: mesh built from " + std::to_string(geometry.TriangleCount()) + " triangles in " + std::to_string(ms) +
              " ms: " + std::to_string(mesh_->TileCount()) + " tiles, " + std::to_string(mesh_->PolygonCount()) + " polygons");
    if (!path.empty()) mesh_->Save(path, hash_);
    return *mesh_;
}

NavCrowd& NavigationWorld::Crowd() {
    // Must come before the test of crowd_, because a rebuild in here resets it and the new crowd
    // has to be made on the new mesh.
    NavMesh& mesh = Mesh();
    if (!crowd_) crowd_ = std::make_unique<NavCrowd>(mesh, kMaxAgents, settings_.agentRadius * 2.0f);
    return *crowd_;
}

void NavigationWorld::Register(NavMeshAgent* agent) {
    // Registering twice keeps one entry, so an agent is synced once per step.
    if (std::find(agents_.begin(), agents_.end(), agent) == agents_.end()) agents_.push_back(agent);
}

void NavigationWorld::Unregister(NavMeshAgent* agent) {
    agents_.erase(std::remove(agents_.begin(), agents_.end(), agent), agents_.end());
}

void NavigationWorld::BeginFrame(World& world) {
    // Time spent without a crowd or with a stale mesh is not added up, so the first step
    // afterwards does not cover it.
    if (!crowd_ || dirty_) return;
    // Steering at 20 Hz is smooth at walking speeds; between steps every agent keeps its
    // desired velocity. The step covers all the time since the last one.
    sinceStep_ += world.deltaTime();
    // The small tolerance absorbs float rounding: at 60 frames a second three frames add up to
    // about 0.05 s, and the step must not slip to the fourth. At 144 it comes on the eighth frame
    // with dt near 0.056.
    if (sinceStep_ < kStepInterval - 1e-4f) return;
    const float dt = sinceStep_;
    sinceStep_ = 0.0f;
    // SyncToObject may unregister the agent it is called on: walk a copy.
    syncing_ = agents_;
    for (NavMeshAgent* agent : syncing_) agent->SyncToObject();
    crowd_->Update(dt);
}
