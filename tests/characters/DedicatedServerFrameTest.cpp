// A dedicated server over loopback with the shipped player template: the owner walks its
// character, the server's copy stands exactly at each report (no smoothing on a server that
// shows nothing) and its hitboxes are found there by the server's next ray, while the server
// feeds no animation.

#include <gtest/gtest.h>

#include <algorithm>

#include "characters/PlayerCharacter.h"
#include "control/CharacterMotor.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "support/NetTestBed.h"

namespace {

TEST(DedicatedServerFrame, HitboxesStandWhereTheOwnerLastReported) {
    NetTestBed bed;
    auto& server = bed.StartServer(false);
    auto& client = bed.AddClient();
    for (NetTestBed::Peer* p : {&server, &client}) p->manager->spawnPrefabs = {{"characters/Player"}};
    ASSERT_TRUE(bed.Pump([&] {
        auto connections = server.manager->Connections();
        return connections.size() == 1 && server.manager->IsReady(connections[0]);
    }));

    PlayerCharacter* copy = nullptr;
    {
        WorldScope scope(*server.world);
        GameObject* o = server.world->Instantiate("characters/Player", Vector3(0, 0, 0));
        copy = o->GetComponent<PlayerCharacter>();
        copy->NetID = 1;
        server.manager->Spawn(o, server.manager->Connections()[0]);
    }
    PlayerCharacter* own = nullptr;
    ASSERT_TRUE(bed.Pump([&] {
        for (PlayerCharacter* c : client.world->FindObjectsOfType<PlayerCharacter>())
            if (c->IsLocalControl()) own = c;
        return own != nullptr;
    }));

    // The owner walks 6 m along +X (no ground here: it is placed by hand, its motor off).
    {
        WorldScope scope(*client.world);
        own->Motor->SetEnabled(false);
    }
    for (int i = 0; i < 60; ++i) {
        {
            WorldScope scope(*client.world);
            own->transform().SetPosition(Vector3(0.1f * static_cast<float>(i + 1), 0, 0));
        }
        bed.PumpFrames(1);
    }
    ASSERT_TRUE(bed.Pump([&] { return copy->positionSync.Get() == Vector3(6, 0, 0); }));
    bed.PumpFrames(1);

    WorldScope scope(*server.world);
    EXPECT_EQ(copy->transform().position(), Vector3(6, 0, 0)) << "at the report itself, not on the way to it";
    // The server's shot along -Z at chest height meets the body hitbox at the new place...
    auto hitsBody = [](const Vector3& from) {
        const auto& hits = Physics::RaycastAll(from, -Math::Forward, 20.0f);
        return std::any_of(hits.begin(), hits.end(),
                           [](const RaycastHit& h) { return h.collider && h.collider->gameObject().name() == "HitBody"; });
    };
    EXPECT_TRUE(hitsBody({6, 1.2f, 10}));
    EXPECT_FALSE(hitsBody({0, 1.2f, 10})) << "and nothing where it started";
    // ...and nobody fed the server's animator.
    EXPECT_EQ(copy->animator->GetFloat("Velocity"), 0.0f);
}

}  // namespace
