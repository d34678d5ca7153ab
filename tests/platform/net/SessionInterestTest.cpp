// Interest at the session layer, over loopback with crates: which client has which object,
// the viewpoint of a spectating client, what removals say, who hears a broadcast, the far
// rate, and the grid that answers the server's queries.

#include <random>

#include <gtest/gtest.h>

#include "SessionTestTypes.h"
#include "platform/net/InterestGrid.h"
#include "platform/net/NetMessageType.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/NetTestBed.h"

namespace {

// Compares the grid with a brute-force scan of 300 objects over three rounds. The fixed seed makes
// a failure repeatable.
TEST(InterestGrid, AQueryFindsExactlyTheObjectsWithinTheRadiusAsTheyMove) {
    InterestGrid grid(16.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
    std::vector<Vector3> where(300);
    for (int round = 0; round < 3; ++round) {
        // Move every object (most cross into other cells), then compare with a full scan.
        for (NetworkId id = 1; id <= where.size(); ++id) {
            where[id - 1] = Vector3(coordinate(random), coordinate(random) * 0.1f, coordinate(random));
            // The first round inserts the ids; later rounds call Place again with the same ids,
            // which has to move the old entry and not add a second one.
            grid.Place(id, where[id - 1]);
        }
        // With cells of 16 units, these radii run from well inside one cell, through several
        // cells, to one that covers every object.
        for (float radius : {0.5f, 15.0f, 40.0f, 1.0e6f}) {
            const Vector3 centre(coordinate(random), 0, coordinate(random));
            std::vector<InterestGrid::Hit> hits;
            grid.Query(centre, radius, hits);
            std::vector<NetworkId> found, expected;
            for (auto& h : hits) found.push_back(h.id);
            for (NetworkId id = 1; id <= where.size(); ++id) {
                // Distance is measured on the ground plane only. Heights vary by up to 20 units
                // either way and must not affect the result.
                const float dx = where[id - 1].x - centre.x, dz = where[id - 1].z - centre.z;
                if (dx * dx + dz * dz <= radius * radius) expected.push_back(id);
            }
            // The order of hits is not part of the contract, so they are sorted by id. Duplicates
            // are kept, and a doubled hit would fail the comparison.
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected) << "radius " << radius;
        }
    }
    grid.Remove(5);
    EXPECT_FALSE(grid.Contains(5));
    EXPECT_EQ(grid.Size(), where.size() - 1);
}

void AddTemplates(World& world) {
    world.Templates().Add("net/Crate", R"({"name": "Crate", "components": [{"type": "NetworkIdentity"}, {"type": "Crate"}]})");
    world.Templates().Add("net/FarCrate",
                          R"({"name": "FarCrate", "components": [{"type": "NetworkIdentity", "FarRelevant": true}, {"type": "Crate"}]})");
    world.Templates().Add("net/Rules",
                          R"({"name": "Rules", "components": [{"type": "NetworkIdentity", "AlwaysRelevant": true}, {"type": "Crate"}]})");
}

// Runs one server and its clients in one process with an interest radius of 10, so the distances
// in the tests decide who has what. Server objects are created through Spawn or Player, and CopyOn
// looks up the matching object on a client by network id.
class SessionInterest : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddTemplates};
    std::vector<std::string> removals;  // of the client copies

    void SetUp() override {
        bed.StartServer();
        bed.server.manager->interestRadius = 10.0f;
    }
    NetTestBed::Peer& Join() {
        auto& c = bed.AddClient();
        c.manager->spawnPrefabs = {{"net/Crate"}, {"net/FarCrate"}, {"net/Rules"}};
        // The count from before is needed because ids.back() is the previous client until the new
        // one is listed. Without it, a second Join could return at once on the first client's
        // readiness.
        const size_t before = bed.server.manager->Connections().size();
        EXPECT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() > before && bed.server.manager->IsReady(ids.back());
        }));
        return c;
    }
    ConnectionId LastConnection() { return bed.server.manager->Connections().back(); }
    // The scope makes the server's world the current one while the object is created and spawned,
    // since several worlds live in this process.
    Crate* Spawn(const Vector3& at, const char* templ = "net/Crate") {
        WorldScope scope(*bed.server.world);
        GameObject* o = bed.server.world->Instantiate(templ, at);
        bed.server.manager->Spawn(o);
        return o->GetComponent<Crate>();
    }
    // A crate at `at` made the player object of `connection`.
    Crate* Player(ConnectionId connection, const Vector3& at) {
        WorldScope scope(*bed.server.world);
        GameObject* o = bed.server.world->Instantiate("net/Crate", at);
        bed.server.manager->AddPlayerForConnection(connection, o);
        return o->GetComponent<Crate>();
    }
    // Returns null while the client has no copy. It also hooks the copy up to the shared removals
    // list, so a removal is recorded only for copies that were looked up here beforehand.
    Crate* CopyOn(NetTestBed::Peer& peer, const Crate* crate) {
        NetworkIdentity* identity = peer.manager->FindIdentity(crate->netId());
        Crate* copy = identity ? identity->GetComponent<Crate>() : nullptr;
        if (copy) copy->removals = &removals;
        return copy;
    }
};

TEST_F(SessionInterest, ASpectatorsViewpointBringsItsSurroundingsAndRemovalsSayWhy) {
    auto& client = Join();
    const ConnectionId connection = LastConnection();
    Player(connection, {0, 0, 0});
    Crate* rules = Spawn({500, 0, 500}, "net/Rules");
    Crate* near = Spawn({5, 0, 0});
    Crate* far = Spawn({100, 0, 0});
    Crate* camera = Spawn({300, 0, 0});  // what the client is watching
    // The rules object is some 700 units away and arrives only because its template is
    // AlwaysRelevant.
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(client, near) && CopyOn(client, rules); }));
    // Extra frames give a wrongly sent object time to show up before its absence is checked.
    bed.PumpFrames(10);
    EXPECT_EQ(CopyOn(client, far), nullptr);
    EXPECT_EQ(CopyOn(client, camera), nullptr);

    {
        WorldScope scope(*bed.server.world);
        // The viewpoint adds a second centre of interest at x = 100. The player at the origin
        // keeps its own, which is why the near crate stays.
        bed.server.manager->SetViewpoint(connection, &far->gameObject());
    }
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(client, far) != nullptr; }));
    EXPECT_NE(CopyOn(client, near), nullptr) << "the player's own surroundings stay";
    {
        WorldScope scope(*bed.server.world);
        far->transform().SetPosition({300, 0, 0});  // the watched object moves off, with the view
    }
    // The camera crate stands at x = 300, where the watched crate has just moved, so it arrives
    // only if the view follows the object's current position.
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(client, camera) != nullptr; }));
    {
        WorldScope scope(*bed.server.world);
        bed.server.manager->SetViewpoint(connection, nullptr);
    }
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(client, far) == nullptr && CopyOn(client, camera) == nullptr; }));
    // Both copies were hooked up by the CopyOn calls in the waits above, so each adds one entry.
    EXPECT_EQ(removals, (std::vector<std::string>{"out of range", "out of range"}));
    {
        WorldScope scope(*bed.server.world);
        bed.server.world->Destroy(&near->gameObject());
    }
    ASSERT_TRUE(bed.Pump([&] { return removals.size() == 3; }));
    EXPECT_EQ(removals.back(), "destroyed");
}

TEST_F(SessionInterest, BroadcastsAndUpdatesGoOnlyToClientsThatHaveTheObject) {
    auto& a = Join();
    const ConnectionId ca = LastConnection();
    auto& b = Join();
    const ConnectionId cb = LastConnection();
    Player(ca, {0, 0, 0});
    Player(cb, {200, 0, 0});
    Crate* nearA = Spawn({3, 0, 0});
    std::map<ConnectionId, int> calls;
    // Looks at the first byte, the message type, and counts only calls and field updates, leaving
    // out spawns and other traffic. Returning true lets each message through.
    bed.server.manager->SetSendFilter([&](ConnectionId to, NetChannel, std::span<const std::uint8_t> m) {
        if (!m.empty() && (m[0] == static_cast<std::uint8_t>(NetMessageType::Rpc) ||
                           m[0] == static_cast<std::uint8_t>(NetMessageType::SyncDelta)))
            ++calls[to];
        return true;
    });
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(a, nearA) != nullptr; }));
    {
        WorldScope scope(*bed.server.world);
        nearA->Send(&Crate::RpcShout, std::string("hello"), Vector3(1, 0, 0));
        // A targeted call obeys the same rule as a broadcast: naming a connection does not get the
        // call sent if that client lacks the object.
        nearA->SendTo(cb, &Crate::TargetWhisper, std::string("psst"));  // b does not have it
        nearA->Health = 12;
    }
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(a, nearA)->Health.Get() == 12; }));
    EXPECT_EQ(CopyOn(a, nearA)->calls, (std::vector<std::string>{"RpcShout hello 1"}));
    // One message for the shout and one for the Health change. The whisper adds nothing to either
    // count.
    EXPECT_EQ(calls[ca], 2) << "the call and the update";
    EXPECT_EQ(calls[cb], 0);
    EXPECT_FALSE(bed.server.manager->IsObserver(cb, nearA->netId()));
    EXPECT_EQ(CopyOn(b, nearA), nullptr);
}

TEST_F(SessionInterest, FarRelevantObjectsStayOutToTheFarRadiusAtTheFarRate) {
    // With radii of 10 and 60, the crate at 5 is near, the one at 40 is far, and the one at 80 is
    // outside both.
    bed.server.manager->farInterestRadius = 60.0f;
    bed.server.manager->farSendInterval = 0.5f;
    auto& client = Join();
    Player(LastConnection(), {0, 0, 0});
    Crate* near = Spawn({5, 0, 0}, "net/FarCrate");
    Crate* far = Spawn({40, 0, 0}, "net/FarCrate");
    Crate* plain = Spawn({40, 0, 5});  // not far-relevant
    Crate* beyond = Spawn({80, 0, 0}, "net/FarCrate");
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(client, near) && CopyOn(client, far); }));
    EXPECT_EQ(CopyOn(client, plain), nullptr);
    EXPECT_EQ(CopyOn(client, beyond), nullptr);
    Crate* nearCopy = CopyOn(client, near);
    Crate* farCopy = CopyOn(client, far);
    // Two seconds of a field changing every frame (the near one is sent every 0.1 s).
    for (int frame = 1; frame <= 100; ++frame) {
        {
            WorldScope scope(*bed.server.world);
            near->Health = frame;
            far->Health = frame;
        }
        bed.PumpFrames(1);
    }
    // Thirty frames are 0.6 s, longer than the far interval of 0.5 s, so the final value is due
    // even if an update went out just before the loop ended.
    bed.PumpFrames(30);
    EXPECT_EQ(nearCopy->Health.Get(), 100);
    EXPECT_EQ(farCopy->Health.Get(), 100) << "the last value arrives, only later";
    EXPECT_GE(nearCopy->hookCalls, 15);
    EXPECT_LE(farCopy->hookCalls, 6);
    EXPECT_GE(farCopy->hookCalls, 3);
}

TEST_F(SessionInterest, AVehicleComesWithAFarPassengerItCarries) {
    bed.server.manager->farInterestRadius = 60.0f;
    auto& client = Join();
    Player(LastConnection(), {0, 0, 0});
    // At 40 units the vehicle is outside the normal radius of 10, so on its own it would not be
    // sent. The passenger is within its far radius of 60 and brings its parent along.
    Crate* vehicle = Spawn({40, 0, 0});
    Crate* passenger = Spawn({40, 0, 0}, "net/FarCrate");
    {
        WorldScope scope(*bed.server.world);
        passenger->transform().SetParent(&vehicle->transform());
    }
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(client, passenger) && CopyOn(client, vehicle); }))
        << "the vehicle is no far-relevant object, its passenger is";
    {
        WorldScope scope(*bed.server.world);
        passenger->transform().SetParent(nullptr);  // gets out
    }
    // Once the passenger has no parent, nothing keeps the vehicle relevant, while the passenger
    // still qualifies by itself.
    ASSERT_TRUE(bed.Pump([&] { return CopyOn(client, vehicle) == nullptr; }));
    EXPECT_NE(CopyOn(client, passenger), nullptr);
}

}  // namespace
