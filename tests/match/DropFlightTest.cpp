// The drop flight on the real island, networked: a host and a remote player, the shipped
// rules, player, opponent and plane templates, real frames on the manual clock. At the launch
// the plane takes every participant aboard and crosses the map; the host's player jumps
// through its get-out control, the others stay until the plane throws them out; everybody
// falls, opens the parachute by itself, lands on the island, and the plane is gone.

#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "control/FPSController.h"
#include "match/Airplane.h"
#include "match/AirplaneSpawner.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/CharacterSkyDriving.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Seat.h"

namespace {

GameObject* ByNetId(World& world, NetworkId id) {
    for (NetworkIdentity* identity : world.FindObjectsOfType<NetworkIdentity>())
        if (identity->netId == id) return &identity->gameObject();
    return nullptr;
}

bool Seated(GameObject* character) {
    Transform* parent = character ? character->transform().parent() : nullptr;
    return parent && parent->gameObject().GetComponent<Seat>();
}

std::string Describe(const std::vector<Ref<CharacterSystem>>& everyone) {
    std::string out;
    for (const auto& ref : everyone) {
        CharacterSystem* c = ref.Get();
        if (!c) { out += "\n(gone)"; continue; }
        auto* sky = c->GetComponent<CharacterSkyDriving>();
        const Vector3 p = c->transform().position();
        out += "\n" + c->gameObject().name() + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
               std::to_string(p.z) + " jumped " + std::to_string(sky->isJumpped) + " released " +
               std::to_string(sky->Released.Get()) + " grounded " + std::to_string(sky->isGrounded) + " motor " +
               std::to_string(sky->IsGrounded) + " seated " + std::to_string(Seated(&c->gameObject()));
    }
    return out;
}

class DropFlight : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    NetTestBed::Peer* client = nullptr;
    ConnectionId clientConnection = 0;

    void SetUp() override {
        Random::InitState(31);
        bed.StartServer(true, "island");
        client = &bed.AddClient("island");
        for (const char* t : {"match/BattleRoyale", "characters/Player", "characters/HumanOpponent", "vehicles/Airplane"})
            client->manager->spawnPrefabs.push_back({t});
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() == 2 && bed.server.manager->IsReady(ids.back());
        }));
        clientConnection = bed.server.manager->Connections().back();
    }

    World& host() { return *bed.server.world; }

    CharacterSystem* AddCharacter(const char* templ, Vector3 at, int netId, std::int64_t owner, const char* user) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate(templ, at);
        auto* c = o->GetComponent<CharacterSystem>();
        c->NetID = netId;
        c->UserID = user;
        EXPECT_TRUE(bed.server.manager->Spawn(o, owner));
        return c;
    }
};

TEST_F(DropFlight, ThePlaneCarriesEveryoneAcrossAndEveryJumperLandsOnTheIsland) {
    LogCapture log;
    BattleRoyaleGamePlay* rules = nullptr;
    {
        WorldScope scope(host());
        Korvo::gameManager()->BotNumber = 0;  // the riders are the players of the test, no bots
        GameObject* o = host().Instantiate("match/BattleRoyale");
        rules = o->GetComponent<BattleRoyaleGamePlay>();
        rules->CountdownToPlane = 1.0f;
        ASSERT_TRUE(bed.server.manager->Spawn(o));
    }
    const Vector3 ground(27.0f, 6.0f, 12.0f);  // a spawn point of the island
    std::vector<Ref<CharacterSystem>> everyone;
    everyone.emplace_back(AddCharacter("characters/Player", ground, 0, kLocalConnectionId, "host-user"));
    everyone.emplace_back(AddCharacter("characters/Player", ground + Vector3(2, 0, 0), static_cast<int>(clientConnection),
                                       clientConnection, "ann"));
    everyone.emplace_back(AddCharacter("characters/HumanOpponent", ground + Vector3(0, 0, 2), -1, -1, ""));
    const NetworkId annId = everyone[1]->netId();

    // The launch: one plane, everybody aboard on the server, the players also on the client.
    ASSERT_TRUE(bed.Pump([&] { return rules->IsBattleStart.Get(); }, 400));
    Airplane* plane = host().FindObjectOfType<Airplane>();
    ASSERT_NE(plane, nullptr);
    const NetworkId planeId = plane->netId();
    const float ejectAt = plane->EjectDistance;
    const Vector3 launch = plane->transform().position();
    EXPECT_NEAR(std::hypot(launch.x, launch.z), 250.0f, 0.5f) << "on the launch circle";
    ASSERT_TRUE(bed.Pump([&] {
        GameObject* annOnClient = ByNetId(*client->world, annId);
        GameObject* hostOnClient = ByNetId(*client->world, everyone[0]->netId());
        return Seated(annOnClient) && Seated(hostOnClient);
    }, 100)) << "the client seats the riders from the seat text";
    for (const auto& c : everyone) EXPECT_TRUE(Seated(&c->gameObject())) << c->gameObject().name();
    EXPECT_GE(plane->Seats.size(), 3u);

    // Heading over the middle of the map.
    const Vector3 forward = plane->transform().forward();
    EXPECT_LT(std::abs(forward.x * -launch.z + forward.z * launch.x) / std::hypot(launch.x, launch.z), 0.01f);
    EXPECT_GT(forward.x * -launch.x + forward.z * -launch.z, 0.0f);

    // Four seconds on, the host's player presses its get-out control.
    bed.Pump({}, 200);
    auto* controller = everyone[0]->GetComponent<FPSController>();
    ASSERT_NE(controller, nullptr);
    {
        WorldScope scope(host());
        controller->OutVehicle();
    }
    std::map<const CharacterSystem*, Vector3> jumpedAt;
    std::map<const CharacterSystem*, bool> sawParachute;
    std::map<const CharacterSystem*, Vector3> landedAt;
    bool planeGoneOnClient = false;
    bool everyoneExistedWhenPlaneWent = false;
    ASSERT_TRUE(bed.Pump([&] {
        for (const auto& ref : everyone) {
            CharacterSystem* c = ref.Get();
            if (!c) continue;
            auto* sky = c->GetComponent<CharacterSkyDriving>();
            if (sky->isJumpped && !jumpedAt.count(c)) jumpedAt[c] = c->transform().position();
            if (sky->Released.Get()) sawParachute[c] = true;
            if (sky->isGrounded && !landedAt.count(c)) landedAt[c] = c->transform().position();
        }
        if (!planeGoneOnClient && !ByNetId(*client->world, planeId)) {
            planeGoneOnClient = true;
            everyoneExistedWhenPlaneWent = everyone[0] && everyone[1] && everyone[2];
        }
        return planeGoneOnClient && landedAt.size() == everyone.size();
    }, 3000)) << landedAt.size() << " landed; plane gone on the client: " << planeGoneOnClient << Describe(everyone);

    EXPECT_TRUE(everyoneExistedWhenPlaneWent);
    EXPECT_EQ(host().FindObjectOfType<Airplane>(), nullptr);
    ASSERT_EQ(jumpedAt.size(), 3u);
    // The voluntary jump came well before the plane threw out the others at its EjectDistance.
    const auto along = [&](const Vector3& p) { return std::hypot(p.x - launch.x, p.z - launch.z); };
    EXPECT_LT(along(jumpedAt[everyone[0].Get()]), 120.0f);
    EXPECT_NEAR(along(jumpedAt[everyone[1].Get()]), ejectAt, 10.0f);
    EXPECT_NEAR(along(jumpedAt[everyone[2].Get()]), ejectAt, 10.0f);
    for (const auto& ref : everyone) {
        CharacterSystem* c = ref.Get();
        SCOPED_TRACE(c->gameObject().name());
        EXPECT_TRUE(sawParachute[c]) << "the parachute opened by itself";
        EXPECT_FALSE(Seated(&c->gameObject()));
        const Vector3 at = landedAt[c];
        RaycastHit hit;
        {
            WorldScope scope(host());
            ASSERT_TRUE(Physics::Raycast(at + Vector3(0, 2, 0), Vector3(0, -1, 0), hit, 6.0f)) << "on the ground";
        }
        EXPECT_GT(hit.point.y, 0.0f) << "above the sea: on the island";
        EXPECT_EQ(c->MovementIndex.Get(), 0);
    }
    // The remote player's own copy fell and landed where the server saw it.
    GameObject* annOnClient = ByNetId(*client->world, annId);
    ASSERT_NE(annOnClient, nullptr);
    auto* annSky = annOnClient->GetComponent<CharacterSkyDriving>();
    EXPECT_TRUE(annSky->isJumpped);
    EXPECT_TRUE(bed.Pump([&] { return annSky->isGrounded && !annSky->Released.Get(); }, 100));
    EXPECT_LT(Math::Distance(annOnClient->transform().position(), everyone[1]->transform().position()), 2.0f);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

}  // namespace

namespace {

// A dedicated server (no client of its own) and one remote player, a one-seat plane launched
// right above the middle of the map that is removed long before it would throw anybody out.
class DedicatedDrop : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    NetTestBed::Peer* client = nullptr;
    ConnectionId clientConnection = 0;
    LogCapture log;

    void SetUp() override {
        Random::InitState(8);
        bed.StartServer(false, "island");
        client = &bed.AddClient("island");
        for (const char* t : {"match/BattleRoyale", "characters/Player", "characters/HumanOpponent",
                              "vehicles/tests/SmallPlane"})
            client->manager->spawnPrefabs.push_back({t});
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return !ids.empty() && bed.server.manager->IsReady(ids.back());
        }));
        clientConnection = bed.server.manager->Connections().back();
    }
    World& server() { return *bed.server.world; }
};

TEST_F(DedicatedDrop, ARiderWithoutASeatJumpsAtOnceAndTheLastRiderFallsBeforeThePlaneGoes) {
    CharacterSystem* ann = nullptr;
    CharacterSystem* opponent = nullptr;
    {
        WorldScope scope(server());
        GameObject* a = server().Instantiate("characters/Player", Vector3(27, 6, 12));
        ann = a->GetComponent<CharacterSystem>();
        ann->NetID = static_cast<int>(clientConnection);
        ann->UserID = "ann";
        ASSERT_TRUE(bed.server.manager->Spawn(a, clientConnection));
        GameObject* o = server().Instantiate("characters/HumanOpponent", Vector3(29, 6, 12));
        opponent = o->GetComponent<CharacterSystem>();
        ASSERT_TRUE(bed.server.manager->Spawn(o));
    }
    const NetworkId annId = ann->netId();
    ASSERT_TRUE(bed.Pump([&] { return ByNetId(*client->world, annId) != nullptr; }));
    GameObject* annHere = ByNetId(*client->world, annId);
    auto* annSkyHere = annHere->GetComponent<CharacterSkyDriving>();
    auto* annSky = ann->GetComponent<CharacterSkyDriving>();

    // On the ground, the owner may neither jump out of a plane nor open a parachute.
    {
        WorldScope scope(*client->world);
        annSkyHere->Send(&CharacterSkyDriving::CmdJumpOutThePlane);
        annSkyHere->Send(&CharacterSkyDriving::CmdReleaseParachute);
    }
    bed.Pump({}, 10);
    EXPECT_EQ(log.Count("CmdJumpOutThePlane: only a rider of a plane may jump"), 1);
    EXPECT_EQ(log.Count("CmdReleaseParachute: the parachute opens only while falling"), 1);
    EXPECT_FALSE(annSky->isJumpped);
    EXPECT_FALSE(annSky->Released.Get());

    // The launch, from right above the target.
    BattleRoyaleGamePlay* rules = nullptr;
    {
        WorldScope scope(server());
        server().FindObjectOfType<AirplaneSpawner>()->transform().SetLocalScale(Vector3(0, 1, 1));
        Korvo::gameManager()->BotNumber = 0;  // the one seat is the test's rider's, no bots
        GameObject* o = server().Instantiate("match/BattleRoyale");
        rules = o->GetComponent<BattleRoyaleGamePlay>();
        rules->CountdownToPlane = 1.0f;
        rules->AirplaneObject = {"vehicles/tests/SmallPlane"};
        ASSERT_TRUE(bed.server.manager->Spawn(o));
    }
    ASSERT_TRUE(bed.Pump([&] { return rules->IsBattleStart.Get(); }, 400));
    Airplane* plane = server().FindObjectOfType<Airplane>();
    ASSERT_NE(plane, nullptr);
    const Vector3 forward = plane->transform().forward();
    EXPECT_NEAR(Math::Magnitude(Vector3(forward.x, 0, forward.z)), 1.0f, 1e-3f) << "a level heading, never zero";
    const Vector3 planeAt = plane->transform().position();
    bed.Pump({}, 2);  // the plane's seating pass

    // One seat for two riders: one sits, the other starts its fall under the plane at once.
    CharacterSystem* seated = Seated(&ann->gameObject()) ? ann : opponent;
    CharacterSystem* unseated = seated == ann ? opponent : ann;
    EXPECT_TRUE(Seated(&seated->gameObject()));
    EXPECT_FALSE(Seated(&unseated->gameObject()));
    EXPECT_TRUE(unseated->GetComponent<CharacterSkyDriving>()->isJumpped);
    EXPECT_LT(unseated->transform().position().y, planeAt.y - 3.0f);
    EXPECT_FALSE(seated->GetComponent<CharacterSkyDriving>()->isJumpped);
    if (seated == ann) {
        // Seated, not falling: the parachute stays closed.
        WorldScope scope(*client->world);
        ASSERT_TRUE(bed.Pump([&] { return Seated(annHere); }, 50));
        annSkyHere->Send(&CharacterSkyDriving::CmdReleaseParachute);
    }

    // 80 m on the plane goes; its last rider was thrown out first, on every peer.
    const NetworkId planeId = plane->netId();
    ASSERT_TRUE(bed.Pump([&] { return !ByNetId(*client->world, planeId) && !server().FindObjectOfType<Airplane>(); },
                         400));
    for (CharacterSystem* c : {ann, opponent}) {
        auto* sky = c->GetComponent<CharacterSkyDriving>();
        EXPECT_TRUE(sky->isJumpped) << c->gameObject().name();
        EXPECT_FALSE(Seated(&c->gameObject())) << c->gameObject().name();
    }
    EXPECT_FALSE(Seated(annHere));
    EXPECT_TRUE(annHere->GetComponent<CharacterController>()->enabled()) << "the owner moves its fall again";
    ASSERT_TRUE(bed.Pump([&] { return annSky->isGrounded && opponent->GetComponent<CharacterSkyDriving>()->isGrounded; },
                         2000));
    EXPECT_GT(ann->transform().position().y, 0.0f);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

}  // namespace
