#pragma once
// Worlds for the characters tests: object builders on one manual-clock world with physics,
// and a host (server with its own client) over loopback for everything the server decides.

#include <string>

#include <gtest/gtest.h>

#include "CombatTestTypes.h"
#include "characters/HitMark.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"
#include "support/NetTestBed.h"

// "test/Dummy": an entity with a model (renderer, "Model/Head") and two hitboxes, "Head" (×2)
// and "Torso"; its dead body "test/Body" is a rigid body with the namesake "Model/Head" and
// an "Extra" child the living model lacks.
inline void AddCombatTemplates(World& world) {
    // The templates name these physics components only in data; referring to them here links
    // their registrations into the test program.
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    static void (SphereCollider::*volatile sphere)(float) = &SphereCollider::SetRadius;
    static void (Rigidbody::*volatile body)(float) = &Rigidbody::SetMass;
    (void)box;
    (void)sphere;
    (void)body;
    world.Templates().Add("test/Body", R"({
        "name": "Body",
        "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider", "size": [0.5, 1.8, 0.5]}],
        "children": [
            {"name": "Model", "children": [{"name": "Head", "position": [0, 0.2, 0]}]},
            {"name": "Extra", "position": [0, 3, 0]}
        ]})");
    world.Templates().Add("test/Dummy", R"({
        "name": "Dummy",
        "components": [{"type": "NetworkIdentity"},
                       {"type": "RecordingDamage", "DeadReplacement": "test/Body", "DestroyOnDead": false}],
        "children": [
            {"name": "Model", "components": [{"type": "MeshRenderer"}],
             "children": [{"name": "Head", "position": [0, 1.6, 0], "rotation": [0, 90, 0]}]},
            {"name": "Head", "position": [0, 1.6, 0],
             "components": [{"type": "BoxCollider", "size": [0.3, 0.3, 0.3]}, {"type": "HitMark", "DamageMult": 2}]},
            {"name": "Torso", "position": [0, 1.0, 0],
             "components": [{"type": "BoxCollider", "size": [0.5, 0.7, 0.3]}, {"type": "HitMark"}]}
        ]})");
}

// A solid (or trigger) box that records what it is sent.
inline HitRecorder* MakeBox(World& world, const std::string& name, const Vector3& position, const Vector3& size,
                            const std::string& tag = "Untagged", bool trigger = false, Transform* parent = nullptr) {
    GameObject* o = world.CreateObject(name, parent);
    o->transform().SetPosition(position);
    o->SetTag(tag);
    auto* box = o->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(trigger);
    return o->AddComponent<HitRecorder>();
}

class HostFixture : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddCombatTemplates};

    void SetUp() override {
        bed.StartServer(true);
        ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
    }

    World& host() { return *bed.server.world; }

    // A spawned dummy on the host; `prepare` runs before the spawn (fields the server sets first).
    RecordingDamage* SpawnDummy(const Vector3& position = Vector3(0), std::uint8_t team = 0, int hp = 100,
                                std::int64_t owner = -1) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate("test/Dummy", position);
        auto* dummy = o->GetComponent<RecordingDamage>();
        dummy->HP = static_cast<std::uint8_t>(hp);
        dummy->Team = team;
        bed.server.manager->Spawn(o, owner);
        bed.PumpFrames(1);  // hitboxes find their entity when they start
        return dummy;
    }

    NetTestBed::Peer& Join() {
        auto& client = bed.AddClient();
        client.manager->spawnPrefabs = {{"test/Dummy"}, {"weapons/Grenade"}};
        const size_t before = bed.server.manager->Connections().size();
        EXPECT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() > before && bed.server.manager->IsReady(ids.back());
        }));
        lastConnection = bed.server.manager->Connections().back();
        return client;
    }
    ConnectionId lastConnection = kLocalConnectionId;

    template <class T>
    static T* CopyOn(NetTestBed::Peer& peer, NetworkId id) {
        NetworkIdentity* identity = peer.manager->FindIdentity(id);
        return identity ? identity->GetComponent<T>() : nullptr;
    }

    static DamagePackage Hit(std::uint8_t damage, int attacker = 5, std::uint8_t team = 0,
                             const Vector3& direction = Vector3(0, 0, 1)) {
        DamagePackage pack;
        pack.Damage = damage;
        pack.ID = attacker;
        pack.Team = team;
        pack.Direction = direction;
        return pack;
    }

    // Objects named `name` alive in `world`.
    static int CountNamed(World& world, const std::string& name) {
        int n = 0;
        for (Transform* t : AllTransforms(world))
            if (t->gameObject().name() == name && !t->gameObject().IsBeingDestroyed()) ++n;
        return n;
    }

private:
    static std::vector<Transform*> AllTransforms(World& world) {
        std::vector<Transform*> out;
        std::vector<Transform*> stack;
        for (GameObject* root : world.RootObjects()) stack.push_back(&root->transform());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            out.push_back(t);
            for (Transform* c : t->children()) stack.push_back(c);
        }
        return out;
    }
};
