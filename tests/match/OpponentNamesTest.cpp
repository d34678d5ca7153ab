// Opponents go by their names in a battle royale on the real island, for a host and a remote
// player, each with the shipped match HUD: the shipped rules list the named opponents in the
// player registry; a kill by or of an opponent, made by the characters' own attacks, reads
// their names on the kill badges of every screen and on the killer's kill pop-up, and the
// scoreboard page lists them with their kills and deaths.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/BattleRoyaleGamePlay.h"
#include "net/PlayersManager.h"
#include "platform/math/Random.h"
#include "platform/ui/UiText.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"
#include "ui/GUIKillBadge.h"
#include "ui/GUIScoreBar.h"
#include "ui/KillFeedPopup.h"

namespace {

// The texts of the kill badges on a screen.
std::vector<std::string> BadgeTexts(World& world) {
    std::vector<std::string> out;
    for (GUIKillBadge* badge : world.FindObjectsOfType<GUIKillBadge>())
        if (UiText* text = badge->KillText.Get()) out.push_back(text->text);
    return out;
}

bool AnyHas(const std::vector<std::string>& texts, const std::string& a, const std::string& b) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
        const size_t at = t.find(a);
        return at != std::string::npos && t.find(b, at + a.size()) != std::string::npos;
    });
}

class OpponentNames : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddBootParts};
    NetTestBed::Peer* client = nullptr;
    ConnectionId clientConnection = 0;

    World& host() { return *bed.server.world; }

    void SetUp() override {
        Random::InitState(31);
        bed.StartServer(true, "island");
        client = &bed.AddClient("island");
        for (const char* t : {"characters/Player", "characters/HumanOpponent", "match/BattleRoyale"})
            client->manager->spawnPrefabs.push_back({t});
        ASSERT_TRUE(bed.Pump([&] {
            auto ids = bed.server.manager->Connections();
            return ids.size() == 2 && bed.server.manager->IsReady(ids.back());
        }));
        clientConnection = bed.server.manager->Connections().back();
    }

    CharacterSystem* Add(const char* templ, Vector3 at, int netId, std::int64_t owner, const std::string& name) {
        WorldScope scope(host());
        GameObject* o = host().Instantiate(templ, at);
        auto* c = o->GetComponent<CharacterSystem>();
        c->NetID = netId;
        c->UserName = name;  // an opponent is named as the island's spawner names it
        if (netId >= 0) c->UserID = name;
        EXPECT_TRUE(owner < 0 ? bed.server.manager->Spawn(o) : bed.server.manager->Spawn(o, owner));
        return c;
    }

    // `attacker`'s own attack at `victim`'s chest, once a frame, until the victim falls.
    bool Kill(CharacterSystem* attacker, CharacterSystem* victim) {
        return bed.Pump([&] {
            WorldScope scope(host());
            if (victim->HP.Get() == 0) return true;
            const Vector3 eye = attacker->EyePoint();
            const Vector3 aim = Math::Normalized(victim->transform().position() + Vector3(0, 1.2f, 0) - eye);
            attacker->DoDamage(eye, aim, 1, 0, 1, 40, 30.0f, 1, attacker->NetID.Get(), attacker->Team.Get());
            return false;
        }, 100);
    }
};

TEST_F(OpponentNames, KillTextsAndTheScoreboardNameTheOpponents) {
    LogCapture log;
    {
        WorldScope scope(host());
        Korvo::gameManager()->PlayerNetID = 0;
        Korvo::gameManager()->BotNumber = 0;  // the two opponents below stand in for the spawner's
    }
    {
        WorldScope scope(*client->world);
        Korvo::gameManager()->PlayerNetID = static_cast<int>(clientConnection);
    }
    for (NetTestBed::Peer* peer : {&bed.server, client}) {
        WorldScope scope(*peer->world);
        ASSERT_NE(peer->world->Instantiate("ui/PlayerHUD"), nullptr);
    }
    BattleRoyaleGamePlay* rules = nullptr;
    {
        WorldScope scope(host());
        GameObject* o = host().Instantiate("match/BattleRoyale");
        rules = o->GetComponent<BattleRoyaleGamePlay>();
        rules->CountdownToPlane = 0.5f;
        rules->DeadAreas = {{600, 10, 900, 0, false}};  // a zone that hurts nobody here
        rules->AirplaneObject = {};                       // the fight on the ground
        ASSERT_TRUE(bed.server.manager->Spawn(o));
    }
    // In the village square: the host's player faces Ember, Dune stands to its side; the
    // remote player watches from across the square.
    CharacterSystem* solo = Add("characters/Player", Vector3(33.0f, 5.5f, 11.0f), 0, kLocalConnectionId, "Solo");
    CharacterSystem* ann = Add("characters/Player", Vector3(27.0f, 5.5f, 19.0f), static_cast<int>(clientConnection),
                               clientConnection, "Ann");
    CharacterSystem* ember = Add("characters/HumanOpponent", Vector3(33.0f, 5.5f, 16.0f), -1, -1, "Ember");
    CharacterSystem* dune = Add("characters/HumanOpponent", Vector3(38.0f, 5.5f, 11.0f), -1, -1, "Dune");
    {
        WorldScope scope(host());
        rules->playersManager->UpdatePlayerInfo(0, 0, 0, "Solo", "", "", true);
        rules->playersManager->UpdatePlayerInfo(static_cast<int>(clientConnection), 0, 0, "Ann", "", "", true);
    }
    ASSERT_TRUE(bed.Pump([&] { return rules->IsBattleStart.Get(); }, 400));

    // The rules list the named opponents; the clients read them from the registry text.
    PlayersManager* registry = rules->playersManager.Get();
    const int emberId = registry->FindOpponent("Ember"), duneId = registry->FindOpponent("Dune");
    EXPECT_TRUE(PlayersManager::IsOpponentId(emberId) && PlayersManager::IsOpponentId(duneId));
    EXPECT_NE(emberId, duneId);
    auto* clientRules = client->world->FindObjectOfType<BattleRoyaleGamePlay>();
    ASSERT_NE(clientRules, nullptr);
    ASSERT_TRUE(bed.Pump([&] { return clientRules->playersManager->GetPlayerData(duneId).Name == "Dune"; }, 200));
    bed.Pump({}, 20);

    // The host's player downs Ember; then Dune downs the host's player.
    ASSERT_TRUE(Kill(solo, ember));
    ASSERT_TRUE(bed.Pump([&] { return AnyHas(BadgeTexts(*client->world), "Solo", "Ember"); }, 100))
        << "the remote player's badge names the opponent that fell";
    auto* popup = host().FindObjectOfType<KillFeedPopup>(true);
    ASSERT_TRUE(popup && popup->KillDetail);
    EXPECT_NE(popup->KillDetail->text.find("Ember"), std::string::npos) << popup->KillDetail->text;
    ASSERT_TRUE(Kill(dune, solo));
    ASSERT_TRUE(bed.Pump([&] { return AnyHas(BadgeTexts(*client->world), "Dune", "Solo"); }, 100))
        << "the badge names the opponent that killed";
    for (const std::string& text : BadgeTexts(*client->world)) EXPECT_EQ(text.find("Enemy"), std::string::npos) << text;

    // The scoreboard of the remote player lists both, with the kill and the death.
    ASSERT_TRUE(bed.Pump([&] {
        const PlayersManager* copy = clientRules->playersManager.Get();
        return copy->GetPlayerData(duneId).Score == 1 && copy->GetPlayerData(emberId).Dead == 1;
    }, 200));
    {
        WorldScope scope(*client->world);
        client->world->SendMessage(*Korvo::Hud().Object(), "OpenPanelByName", std::string("Scoreboard"));
    }
    bed.Pump({}, 3);
    struct Row {
        std::string kills, deads;
    };
    std::map<std::string, Row> rows;
    for (GUIScoreBar* bar : client->world->FindObjectsOfType<GUIScoreBar>())
        if (bar->Name && bar->Kills && bar->Deads) rows[bar->Name->text] = {bar->Kills->text, bar->Deads->text};
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows["Dune"].kills, "1");
    EXPECT_EQ(rows["Dune"].deads, "0");
    EXPECT_EQ(rows["Ember"].deads, "1");
    EXPECT_EQ(rows["Solo"].kills, "1");
    EXPECT_EQ(rows["Solo"].deads, "1");
    EXPECT_EQ(rows["Ann"].kills, "0");
    EXPECT_GT(ann->HP.Get(), 0);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

}  // namespace
