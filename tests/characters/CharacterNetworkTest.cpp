// Characters over loopback: a host and a client. Attacks relayed through the server give
// every peer the same pellets; body states reach every peer; interaction and saved data
// answer only what the sender may ask for.

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "characters/CharacterRequests.h"
#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "support/LogCapture.h"

namespace {

// A save store that answers every key it is asked for and records what it applies.
class FakeSaveStore : public Component {
public:
    // Keys in the order the server looked them up, and texts in the order the client applied them.
    std::vector<std::string> asked, applied;
    // The query is passed as a const reference and the answer is written back into it, so its
    // result fields have to be mutable. The asker reads them once the message returns.
    void GetDataFromServer(const SaveRecordQuery& q) {
        asked.push_back(q.Key);
        q.Answered = true;
        q.Result = "record of " + q.Key;
    }
    void ReceiveDataAndApply(const SaveRecordQuery& q) { applied.push_back(q.Text); }
};

}  // namespace

// Messages are matched by these strings, so a renamed handler must keep its string. The unnamed
// namespace is closed around the registration and opened again after it.
KORVO_COMPONENT(FakeSaveStore, Base<Component>(), Message("GetDataFromServer", &FakeSaveStore::GetDataFromServer),
                Message("ReceiveDataAndApply", &FakeSaveStore::ReceiveDataAndApply))

namespace {

// Registers the templates by name in one world. Three movement presets make state 2 the last valid
// one, which the wrap test relies on.
void AddCharacterTemplates(World& world) {
    world.Templates().Add("test/Character", R"({"name": "Character", "components": [
        {"type": "NetworkIdentity"}, {"type": "FPSRayActive"},
        {"type": "CharacterSystem", "DestroyOnDead": false,
         "MovementPreset": [{"MoveSpeed": 3}, {"MoveSpeed": 1.5}, {"MoveSpeed": 8}]}]})");
    // The box gives the interaction something to meet, and HitRecorder keeps the pickups it
    // receives.
    world.Templates().Add("test/Pickup", R"({"name": "Pickup", "components": [
        {"type": "NetworkIdentity"}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "HitRecorder"}]})");
}

// A host and one joined client in two separate worlds. Code that touches objects of one of them
// first opens a WorldScope on it, and changes cross over as the bed is pumped.
class CharactersOverNetwork : public HostFixture {
protected:
    NetTestBed::Peer* client = nullptr;
    ConnectionId clientConnection = 0;

    void SetUp() override {
        HostFixture::SetUp();
        client = &Join();
        // Both worlds need the same templates, because each builds its own copy of a spawned
        // object.
        for (World* w : {&host(), client->world.get()}) {
            WorldScope scope(*w);
            AddCharacterTemplates(*w);
        }
        // The assignment replaces the whole list, so test/Dummy has to be named again beside the
        // new templates.
        client->manager->spawnPrefabs = {{"test/Dummy"}, {"test/Character"}, {"test/Pickup"}};
        // Taken after Join, so that it holds this client's connection.
        clientConnection = lastConnection;
    }

    // Creates an object in the host's world and spawns it for the network. An owner of -1 means
    // nobody and leaves NetID alone. Otherwise NetID is set before Spawn, so the character is
    // complete when it is announced.
    template <class T = CharacterSystem>
    T* SpawnOn(const char* templ, const Vector3& at, std::int64_t owner = -1) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate(templ, at);
        // A player's character carries its owner's connection id, as the session gives it.
        if (auto* c = o->GetComponent<CharacterSystem>(); c && owner >= 0) c->NetID = static_cast<int>(owner);
        bed.server.manager->Spawn(o, owner);
        return o->GetComponent<T>();
    }
    // Pumps until the client has a copy with the same netId and returns it, or null when none
    // appears in time; callers assert on the result before using it.
    template <class T = CharacterSystem>
    T* OnClient(const T* serverSide) {
        T* copy = nullptr;
        const NetworkId id = serverSide->gameObject().template GetComponent<NetworkIdentity>()->netId;
        bed.Pump([&] { return (copy = CopyOn<T>(*client, id)) != nullptr; });
        return copy;
    }
};

// Two shots are relayed. The first compares where the pellets land in each world, the second
// checks who takes the health away.
TEST_F(CharactersOverNetwork, ARelayedShotCastsTheSamePelletsOnEveryPeerAndOnlyTheServerHurts) {
    CharacterSystem* opponent = SpawnOn("test/Character", Vector3(0));
    RecordingDamage* dummy = SpawnDummy(Vector3(0, 0, 6), 0, 100);
    CharacterSystem* opponentCopy = OnClient(opponent);
    RecordingDamage* dummyCopy = OnClient<RecordingDamage>(dummy);
    ASSERT_TRUE(opponentCopy && dummyCopy);
    HitRecorder* walls[2];
    World* worlds[2] = {&host(), client->world.get()};
    for (int i = 0; i < 2; ++i) {
        WorldScope scope(*worlds[i]);
        // The walls are made separately in each world and are not spawned, so each one records
        // just the rays cast in its own world.
        walls[i] = MakeBox(*worlds[i], "Wall", Vector3(0, 1, 12), Vector3(20, 20, 0.5f));
    }
    bed.PumpFrames(3);

    {
        WorldScope scope(host());
        // Eight pellets leave from 3 m to the side, clear of the dummy: one that struck it would
        // spoil the 70 health expected at the end. The wide wall behind catches them all.
        opponent->DoDamage(Vector3(3, 1, 0), Vector3(0, 0, 1), 8, 40, 17, 5, 50.0f, 1, -1, 0);
    }
    ASSERT_TRUE(bed.Pump([&] { return walls[1]->hits.size() == 8; }));
    ASSERT_EQ(walls[0]->hits.size(), 8u);
    int spread = 0;
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(walls[0]->hits[i].Position, walls[1]->hits[i].Position) << "pellet " << i;
        // Equal positions would prove little if all the pellets flew along one line, so the test
        // also counts those that land away from the first.
        if (walls[0]->hits[i].Position != walls[0]->hits[0].Position) ++spread;
    }
    EXPECT_GT(spread, 0) << "the pellets spread";

    {
        WorldScope scope(host());
        // One pellet of 30 without spread takes the dummy from 100 to 70, and the client's copy
        // must reach the same value.
        opponent->DoDamage(Vector3(0, 1, 0), Vector3(0, 0, 1), 1, 0, 1, 30, 50.0f, 1, -1, 0);
    }
    ASSERT_TRUE(bed.Pump([&] { return dummyCopy->HP.Get() == 70; }));
    EXPECT_EQ(dummy->HP.Get(), 70) << "one hit, decided by the server";
}

TEST_F(CharactersOverNetwork, BodyStatesCycleAndWrapOnEveryPeer) {
    CharacterSystem* mine = SpawnOn("test/Character", Vector3(0), clientConnection);
    CharacterSystem* copy = OnClient(mine);
    ASSERT_TRUE(copy && copy->IsLocalControl());
    {
        WorldScope scope(*client->world);
        // The request starts at the owner's copy on the client, and the index has to change on the
        // server and come back.
        copy->Sit(2);
    }
    ASSERT_TRUE(bed.Pump([&] { return mine->MovementIndex.Get() == 2 && copy->MovementIndex.Get() == 2; }));
    {
        WorldScope scope(*client->world);
        // State 3 lies past the last of the three presets, so the index wraps to 0.
        copy->Sit(3);
    }
    ASSERT_TRUE(bed.Pump([&] { return mine->MovementIndex.Get() == 0; }));
    // More frames are pumped so that a late update could still show itself in the client's index.
    bed.PumpFrames(5);
    EXPECT_EQ(copy->MovementIndex.Get(), 0);
}

// No command is called by hand: moving the client's own copy is enough, because it reports its
// position itself.
TEST_F(CharactersOverNetwork, TheOwnersReportsMoveEveryCopyAlongTheirPath) {
    CharacterSystem* mine = SpawnOn("test/Character", Vector3(0), clientConnection);
    CharacterSystem* copy = OnClient(mine);
    ASSERT_TRUE(copy);
    {
        WorldScope scope(*client->world);
        copy->transform().SetPosition(Vector3(4, 0, 2));
    }
    // The server's copy follows the report along a path, so the test waits until it is within 1
    // cm, with a larger limit on the pump.
    ASSERT_TRUE(bed.Pump([&] { return Math::Distance(mine->transform().position(), Vector3(4, 0, 2)) < 0.01f; }, 600));
    EXPECT_EQ(mine->positionSync.Get(), Vector3(4, 0, 2));
}

TEST_F(CharactersOverNetwork, InteractionAndSavedDataAnswerOnlyWhatTheSenderMayAsk) {
    CharacterSystem* mine = SpawnOn("test/Character", Vector3(0), clientConnection);
    {
        WorldScope scope(host());
        // These three values make up the record key as UserID, two underscores, CharacterKey, one
        // underscore and UserName: u1__K_Ann.
        mine->UserID = "u1";
        mine->UserName = "Ann";
        mine->CharacterKey = "K";
    }
    auto* nearItem = SpawnOn<HitRecorder>("test/Pickup", Vector3(0, 0, 2));
    auto* farItem = SpawnOn<HitRecorder>("test/Pickup", Vector3(0, 0, 20));
    CharacterSystem* copy = OnClient(mine);
    HitRecorder* nearCopy = OnClient<HitRecorder>(nearItem);
    HitRecorder* farCopy = OnClient<HitRecorder>(farItem);
    ASSERT_TRUE(copy && nearCopy && farCopy);
    // Loading starts from the client's copy, so the user id and character key must have arrived
    // there first.
    ASSERT_TRUE(bed.Pump([&] { return copy->UserID.Get() == "u1" && copy->CharacterKey.Get() == "K"; }));

    FakeSaveStore* serverStore = nullptr;
    FakeSaveStore* clientStore = nullptr;
    {
        WorldScope scope(host());
        serverStore = host().CreateObject("Save")->AddComponent<FakeSaveStore>();
        // Each store is registered inside its own world's scope, which keeps the server's lookups
        // apart from the client's.
        Korvo::playerSave().Set(serverStore, serverStore);
    }
    {
        WorldScope scope(*client->world);
        clientStore = client->world->CreateObject("Save")->AddComponent<FakeSaveStore>();
        Korvo::playerSave().Set(clientStore, clientStore);
        // The far item is tried first at 20 m and the near one at 2 m, so a refused attempt must
        // not block the next.
        copy->Interactive(&farCopy->gameObject());
        copy->Interactive(&nearCopy->gameObject());
        // This key names user u2 while the sender is u1, so the server must drop it without asking
        // the store.
        copy->Send(&CharacterSystem::CmdGetSaveData, std::string("u2__K_Bob"));
        copy->LoadCharacterData(true);
    }
    ASSERT_TRUE(bed.Pump([&] { return !clientStore->applied.empty(); }));
    // The extra frames give a late or unwanted answer time to arrive before the lists are
    // compared.
    bed.PumpFrames(5);
    EXPECT_EQ(serverStore->asked, (std::vector<std::string>{"u1__K_Ann"})) << "another user's key is never read";
    EXPECT_EQ(clientStore->applied, (std::vector<std::string>{"record of u1__K_Ann"}));
    EXPECT_EQ(nearItem->pickups.size(), 1u);
    EXPECT_TRUE(farItem->pickups.empty()) << "out of reach";
    {
        WorldScope scope(host());
        Korvo::playerSave().Clear();
    }
}

}  // namespace
