#pragma once
// A dedicated-style server (no client of its own) and remote clients over loopback, each
// world with the game state, the item catalogue and a player manager whose only character
// preset is the shipped player, and a GameNetwork set up as the first scene sets it: the
// lobby scene "lobby", the play scene "island" with the short-zone rules, the shipped lobby
// player, game player and late-joiner templates.

#include <string>

#include "../match/MatchTestSupport.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/PlayerManager.h"
#include "net/GameNetwork.h"
#include "net/PlayerLobby.h"
#include "platform/scene/GameObject.h"
#include "support/NetTestBed.h"

class SessionBed {
public:
    NetTestBed bed{"GameNetwork", &SessionBed::Setup};

    static void Setup(World& w) {
        AddBootParts(w);
        // Sessions between players: the island's spawner adds no bots to these matches.
        Korvo::gameManager()->BotNumber = 0;
        GameObject* players = w.CreateObject("Players");
        w.DontDestroyOnLoad(players);
        auto* pm = players->AddComponent<PlayerManager>();
        pm->CharacterTemplates = {{"characters/Player"}};
        Korvo::playerManager().Set(pm, pm);
        w.LoadScene("lobby");
    }
    static inline std::string playScene = "island";
    static inline std::string rules = "match/tests/ShortZone";
    static void Configure(GameNetwork& n) {
        n.lobbyScene = "lobby";
        n.playScene = playScene;
        n.lobbyPlayerPrefab = {"net/LobbyPlayer"};
        n.gamePlayerPrefab = {"net/GamePlayer"};
        n.playerPrefab = {"net/Player"};
        n.spawnPrefabs = {{rules}, {"characters/Player"}};
        n.NetworkGamePlay = {rules};
    }

    GameNetwork& Server() {
        auto& s = bed.StartServer(false);
        auto& n = Net(s);
        // Every loopback client comes from one address: make room for several, then host again.
        n.maxConnectionsPerAddress = 8;
        n.maxConnections = 8;
        {
            WorldScope scope(*s.world);
            n.StopServer();
            n.StartServer();
        }
        Configure(n);
        n.IsDedicatedServer = true;
        return n;
    }
    // Lobby with Ann and Bo, the match started, both characters claimed.
    void StartMatchWithAnnAndBo() {
        GameNetwork& server = Server();
        ann = &Join("Ann", "A-1-1");
        bo = &Join("Bo", "B-2-2");
        bed.Pump([&] { return LobbyReady(2); }, 600);
        server.AssignPlayersToSpawn(server.LobbyPlayers());
        server.StartServerGame();
        bed.Pump(
            [&] {
                CharacterSystem* a = CharacterOf(*ann, "A-1-1");
                CharacterSystem* b = CharacterOf(*bo, "B-2-2");
                return a && b && a->hasAuthority() && b->hasAuthority();
            },
            600);
    }
    NetTestBed::Peer* ann = nullptr;
    NetTestBed::Peer* bo = nullptr;
    NetTestBed::Peer& Join(const std::string& name, const std::string& userId) {
        auto& c = bed.AddClient();
        Configure(Net(c));
        Net(c).AutoReady = true;
        c.world->Advance(0.02f);  // the game state reads its stored name when it starts
        WorldScope scope(*c.world);
        GameManager* gm = Korvo::gameManager().Get();
        gm->UserName = name;
        gm->UserID = userId;
        return c;
    }
    static GameNetwork& Net(NetTestBed::Peer& p) { return *static_cast<GameNetwork*>(p.manager); }
    GameNetwork& Net() { return Net(bed.server); }

    // Every client's lobby player on the server is present and ready.
    bool LobbyReady(int players) {
        auto lobby = Net().LobbyPlayers();
        if (static_cast<int>(lobby.size()) != players) return false;
        for (PlayerLobby* p : lobby)
            if (!p->readyToBegin.Get() || p->PlayerID.Get().empty()) return false;
        return true;
    }
    // The characters of a world by user id.
    static CharacterSystem* CharacterOf(NetTestBed::Peer& p, const std::string& userId) {
        for (CharacterSystem* c : p.world->FindObjectsOfType<CharacterSystem>())
            if (c->UserID.Get() == userId) return c;
        return nullptr;
    }
    static int CountCharacters(NetTestBed::Peer& p) {
        return static_cast<int>(p.world->FindObjectsOfType<CharacterSystem>().size());
    }
};
