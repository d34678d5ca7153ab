/*
 * Fills a scene in its constructor, so a benchmark only has to declare the struct to get a
 * populated physics world. The terrain goes up first because the other builders ask it for the
 * ground height at each spot they pick. They all draw from one seeded generator, so adding,
 * removing or reordering a draw shifts everything placed after it. Poses are handed to physics
 * once, after the last object exists.
 */
#pragma once
// A level-sized physics world for the benchmarks: a 1 km terrain with 2000 trees, 400
// buildings, a few mesh rocks, and 100 characters (a capsule controller with 10 hitboxes each)
// gathered in the middle 200 m, where the fighting is.

#include <cmath>
#include <random>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/World.h"

struct BenchLevel {
    static constexpr int kCharacters = 100;
    static constexpr float kSize = 1000.0f;

    World world;
    TerrainCollider* terrain = nullptr;
    // Root objects in creation order; the hitboxes are their children. These are plain pointers
    // that the struct never deletes.
    std::vector<GameObject*> characters;
    // The fixed seed repeats the layout from run to run with one build; another standard library
    // may turn the same seed into different floats.
    std::mt19937 random{12345};

    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); }

    BenchLevel() {
        world.MakeCurrent();
        BuildTerrain();
        BuildBuildings();
        BuildRocks();
        for (int i = 0; i < kCharacters; ++i) BuildCharacter(i);
        PhysicsWorld::Of(world).SyncTransforms();
    }

    // Takes world x and z, and dereferences the terrain, so it is valid only after BuildTerrain.
    float Ground(float x, float z) const { return terrain->SampleHeight({x, 0, z}); }

    void BuildTerrain() {
        GameObject* o = world.CreateObject("Terrain");
        // Shifting the corner by half the size centres the terrain on the origin, so x and z run
        // from -500 to 500.
        o->transform().SetPosition({-kSize / 2, 0, -kSize / 2});
        terrain = o->AddComponent<TerrainCollider>();
        terrain->size = {kSize, 40, kSize};
        // 257 samples a side make 256 cells, each about 3.9 m wide.
        const int res = 257;
        std::vector<float> heights(static_cast<size_t>(res * res));
        for (int z = 0; z < res; ++z)
            for (int x = 0; x < res; ++x)
                heights[static_cast<size_t>(z * res + x)] =
                    0.5f + 0.25f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(static_cast<float>(z) * 0.07f);
        terrain->treePrototypes = {TreePrototype{0.3f, 8.0f}, TreePrototype{0.5f, 12.0f}};
        std::vector<TreeInstance> trees;
        // Tree x and z are drawn from 0 to 1, not in metres, and i % 2 alternates the two
        // prototypes.
        for (int i = 0; i < 2000; ++i) trees.push_back({{Uniform(0, 1), 0.5f, Uniform(0, 1)}, i % 2, 1, 1});
        terrain->treeInstances = std::move(trees);
        terrain->SetHeights(res, std::move(heights));
    }

    void BuildBuildings() {
        for (int i = 0; i < 400; ++i) {
            // The 20 m margin keeps a whole building on the terrain at any yaw: a 15 by 15 m
            // footprint reaches at most about 10.6 m from its centre.
            const float x = Uniform(-kSize / 2 + 20, kSize / 2 - 20), z = Uniform(-kSize / 2 + 20, kSize / 2 - 20);
            GameObject* o = world.CreateObject("Building");
            const Vector3 size(Uniform(4, 15), Uniform(3, 12), Uniform(4, 15));
            // Raised by half its height, so on ground at 20 a 10 m building is centred at 25.
            o->transform().SetPosition({x, Ground(x, z) + size.y / 2, z});
            o->transform().SetEulerAngles({0, Uniform(0, 360), 0});
            o->SetTag("Scene");
            o->AddComponent<BoxCollider>()->SetSize(size);
        }
    }

    void BuildRocks() {
        // Icospheres of about 320 triangles each.
        std::vector<Vector3> vertices;
        std::vector<int> triangles;
        const int rings = 10, segments = 16;
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const float phi = Math::Pi * static_cast<float>(r) / rings, theta = 2 * Math::Pi * static_cast<float>(s) / segments;
                vertices.push_back({std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)});
            }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                // The modulo closes each ring: with r = 2 and s = 15, a is 47, b wraps to 32, c is
                // 63 and d is 48.
                const int a = r * segments + s, b = r * segments + (s + 1) % segments;
                const int c = a + segments, d = b + segments;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        for (int i = 0; i < 30; ++i) {
            const float x = Uniform(-kSize / 2, kSize / 2), z = Uniform(-kSize / 2, kSize / 2);
            GameObject* o = world.CreateObject("Rock");
            // The sphere's centre sits at ground level, so roughly the lower half is buried.
            o->transform().SetPosition({x, Ground(x, z), z});
            o->transform().SetLocalScale(Vector3(Uniform(2, 6)));
            o->AddComponent<MeshCollider>()->SetMesh(vertices, triangles);
        }
    }

    void BuildCharacter(int index) {
        const float x = Uniform(-100, 100), z = Uniform(-100, 100);
        GameObject* root = world.CreateObject("Character" + std::to_string(index));
        root->transform().SetPosition({x, Ground(x, z) + 0.05f, z});
        root->SetTag("Player");
        auto* cc = root->AddComponent<CharacterController>();
        cc->SetHeight(1.8f);
        cc->SetRadius(0.3f);
        // Half the height, which puts the capsule's bottom at the root's origin, 5 cm above the
        // sampled ground.
        cc->SetCenter({0, 0.9f, 0});
        // Hitboxes: head, chest, hips, two upper and lower arms, two thighs... as a skeleton.
        struct Part {
            const char* name;
            Vector3 at;
            float radius, length;
        };
        const Part parts[] = {{"Head", {0, 1.65f, 0}, 0.12f, 0},     {"Chest", {0, 1.3f, 0}, 0.18f, 0.3f},
                              {"Hips", {0, 0.95f, 0}, 0.16f, 0.25f}, {"ArmL", {-0.25f, 1.3f, 0}, 0.06f, 0.3f},
                              {"ArmR", {0.25f, 1.3f, 0}, 0.06f, 0.3f}, {"ForeL", {-0.25f, 1.0f, 0}, 0.05f, 0.3f},
                              {"ForeR", {0.25f, 1.0f, 0}, 0.05f, 0.3f}, {"ThighL", {-0.1f, 0.65f, 0}, 0.08f, 0.4f},
                              {"ThighR", {0.1f, 0.65f, 0}, 0.08f, 0.4f}, {"Shin", {0, 0.25f, 0}, 0.07f, 0.4f}};
        // Every hitbox hangs directly from the root, so the offsets above are measured from the
        // feet, not from a neighbouring bone.
        Transform* parent = &root->transform();
        for (const Part& p : parts) {
            GameObject* bone = world.CreateObject(p.name, parent);
            bone->transform().SetLocalPosition(p.at);
            bone->SetLayer(9);
            // A zero length marks a sphere, as for the head.
            if (p.length == 0) {
                bone->AddComponent<SphereCollider>()->SetRadius(p.radius);
            } else {
                auto* capsule = bone->AddComponent<CapsuleCollider>();
                capsule->SetRadius(p.radius);
                capsule->SetHeight(p.length);
            }
        }
        characters.push_back(root);
    }
};
