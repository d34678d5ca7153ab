#pragma once
// The navigation of one World: the mesh of the level's static geometry and the crowd of its
// agents. The geometry is taken when a scene has loaded (so loot and characters placed later
// are no part of it), from every static solid collider (terrain height fields with their tree
// trunks, boxes, meshes; characters and moving bodies left out); without a load seen, it is
// taken on first use. The mesh is made from it on first use, and cached on disk under a hash of that geometry and the build settings: the
// next load of an unchanged level reads the cache, a changed one builds and caches anew.
// The crowd steps at the start of a frame, at most 20 times a second.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/nav/NavBuildSettings.h"
#include "platform/scene/WorldSystem.h"

class NavCrowd;
class NavGeometry;
class NavMesh;
class NavMeshAgent;
class World;

class NavigationWorld : public WorldSystem {
public:
    static constexpr int kMaxAgents = 256;

    explicit NavigationWorld(World& world);
    ~NavigationWorld() override;

    static NavigationWorld& Of(World& world);
    static NavigationWorld* Find(const World& world);

    // Where cache files go; empty keeps meshes in memory only. Defaults to the program's save
    // directory.
    void SetCacheDirectory(std::string directory) { cacheDirectory_ = std::move(directory); }
    NavBuildSettings& settings() { return settings_; }

    // The level's mesh, built or loaded now when missing or out of date (may be invalid for
    // a level without walkable geometry).
    NavMesh& Mesh();
    // The crowd on that mesh; recreated with it, which `Generation` tells agents.
    NavCrowd& Crowd();
    int Generation() const { return generation_; }
    // Forget the mesh; the next use rebuilds it from the scene as it is then.
    void Invalidate();

    // How the last mesh came: from the cache file, or built.
    bool LastLoadedFromCache() const { return fromCache_; }
    std::uint64_t LastHash() const { return hash_; }
    std::string CachePath(std::uint64_t hash) const;

    // The static geometry of the world as the mesh sees it.
    static void CollectGeometry(const World& world, NavGeometry& geometry);

    // Agents in the crowd, put back onto their objects before each step.
    void Register(NavMeshAgent* agent);
    void Unregister(NavMeshAgent* agent);

    void BeginFrame(World& world) override;

private:
    World& world_;
    NavBuildSettings settings_;
    std::string cacheDirectory_;
    std::unique_ptr<NavMesh> mesh_;
    std::unique_ptr<NavCrowd> crowd_;
    std::unique_ptr<NavGeometry> loaded_;  // taken at the last scene load
    static constexpr float kStepInterval = 0.05f;  // s: the crowd steps at most 20 times a second
    float sinceStep_ = 0.0f;
    bool dirty_ = true;
    bool fromCache_ = false;
    std::uint64_t hash_ = 0;
    int generation_ = 0;
    std::uint64_t sceneSubscription_ = 0;
    std::vector<NavMeshAgent*> agents_;
    std::vector<NavMeshAgent*> syncing_;
};
