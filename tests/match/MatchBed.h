#pragma once
// A host (server with its own client) and optional remote clients over loopback, each world
// with a "CentreOfBattle", a game state, a recording HUD and a recording kill-badge list,
// running the battle-royale rules of a data template on the manual clock.

#include <string>
#include <vector>

#include "MatchTestSupport.h"
#include "characters/DamageManager.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/CentreOfBattle.h"
#include "match/ScoreManager.h"
#include "net/PlayersManager.h"
#include "support/NetTestBed.h"

class MatchBed {
public:
    static inline const Vector3 kCentre{10.0f, 0.0f, -20.0f};
    static inline const std::vector<TemplateRef> kTemplates = {
        {"match/BattleRoyaleTest"}, {"match/tests/ZoneCharacter"}, {"match/tests/ZoneBot"}, {"match/DeathMatch"}};

    NetTestBed bed{"NetworkManager", &MatchBed::Setup};

    static void Setup(World& w) {
        GameObject* centre = w.CreateObject("CentreOfBattle");
        centre->transform().SetPosition(kCentre);
        centre->AddComponent<CentreOfBattle>();
        auto* gm = w.CreateObject("GameManager")->AddComponent<GameManager>();
        Korvo::gameManager().Set(gm, gm);
        auto* hud = w.CreateObject("HUD")->AddComponent<RecordingHud>();
        Korvo::Hud().Set(hud, nullptr);
        w.CreateObject("KillBadges")->AddComponent<RecordingBadges>();
    }

    NetTestBed::Peer& StartHost() {
        auto& host = bed.StartServer(true);
        host.manager->spawnPrefabs = kTemplates;
        Game(host)->PlayerNetID = 0;
        return host;
    }
    NetTestBed::Peer& Join(int playerNetId) {
        auto& c = bed.AddClient();
        c.manager->spawnPrefabs = kTemplates;
        Game(c)->PlayerNetID = playerNetId;
        return c;
    }
    // Spawns the rules from `templ`; `edit` may change them before their first frame.
    BattleRoyaleGamePlay* SpawnRules(const std::function<void(BattleRoyaleGamePlay&)>& edit = {},
                                     const char* templ = "match/BattleRoyaleTest") {
        WorldScope scope(*bed.server.world);
        GameObject* o = bed.server.world->Instantiate(templ);
        auto* rules = o->GetComponent<BattleRoyaleGamePlay>();
        if (edit && rules) edit(*rules);
        bed.server.manager->Spawn(o);
        return rules;
    }
    // A participant on the server: a player character (netId >= 0, owned by `owner`) or an
    // opponent (netId -1).
    DamageManager* AddCharacter(Vector3 position, int netId, std::int64_t owner, int hp = 100) {
        WorldScope scope(*bed.server.world);
        GameObject* o = bed.server.world->Instantiate(netId >= 0 ? "match/tests/ZoneCharacter" : "match/tests/ZoneBot",
                                                      position);
        auto* dm = o->GetComponent<DamageManager>();
        dm->NetID = netId;
        dm->HP = static_cast<std::uint8_t>(hp);
        bed.server.manager->Spawn(o, owner);
        return dm;
    }

    static GameManager* Game(NetTestBed::Peer& p) {
        WorldScope scope(*p.world);
        return Korvo::gameManager().Get();
    }
    static RecordingHud* Hud(NetTestBed::Peer& p) { return p.world->FindObjectOfType<RecordingHud>(); }
    static RecordingBadges* Badges(NetTestBed::Peer& p) { return p.world->FindObjectOfType<RecordingBadges>(); }
    static BattleRoyaleGamePlay* Rules(NetTestBed::Peer& p) { return p.world->FindObjectOfType<BattleRoyaleGamePlay>(); }
    // Points the rules' score keeper of `p` at its recording badge list, once the rules exist.
    static bool ConnectBadges(NetTestBed::Peer& p) {
        BattleRoyaleGamePlay* rules = Rules(p);
        if (!rules || !rules->scoreManager) return false;
        rules->scoreManager->guiBadgeManager.Reset(Badges(p));
        return true;
    }
    // Steps every world until `done` or `seconds` of game time have passed.
    bool PumpFor(float seconds, const std::function<bool()>& done = {}) {
        return bed.Pump(done ? done : [] { return false; }, static_cast<int>(seconds / 0.02f)) || !done;
    }
    double Now() const { return bed.server.world->time(); }
};
