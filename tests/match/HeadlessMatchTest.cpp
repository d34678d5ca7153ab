// A whole match with nobody at the controls: a host and two remote players, ten characters
// (three players, seven opponents tagged "Enemy") around the map, the short
// test schedule on the manual clock. Everyone outside the zone dies to it; the kill badges
// and the player registry show it on the clients; each player learns its rank; the last
// survivor is named the winner once.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "MatchBed.h"
#include "core/Localization.h"
#include "platform/math/Random.h"

namespace {

class HeadlessMatch : public ::testing::Test, protected MatchBed {};

TEST_F(HeadlessMatch, ZoneKillsEveryoneOutsideAndNamesTheLastSurvivor) {
    Random::InitState(77);
    auto& host = StartHost();
    auto& ann = Join(1);
    auto& bo = Join(2);
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->Connections().size() == 3; }));
    BattleRoyaleGamePlay* rules = SpawnRules();  // countdown 3 s, waits up to 5 s for characters
    ASSERT_TRUE(PumpFor(2.0f, [&] { return ConnectBadges(host) && ConnectBadges(ann) && ConnectBadges(bo); }));
    {
        WorldScope scope(*host.world);
        rules->playersManager->UpdatePlayerInfo(0, 0, 0, "Host", "", "", true);
        rules->playersManager->UpdatePlayerInfo(1, 0, 0, "Ann", "", "", true);
        rules->playersManager->UpdatePlayerInfo(2, 0, 0, "Bo", "", "", true);
    }
    PumpFor(1.5f);
    EXPECT_FALSE(rules->IsBattleStart) << "no countdown before the players' characters exist";

    // The first area keeps the 300 m circle round the centre and later centres drift by at
    // most 140 m inside circles of 200 m and 160 m, so the host's character at the centre is
    // always inside; everybody else stands beyond 300 m and is outside from the first area.
    // Hit points stagger the deaths over the 20-per-second ticks.
    auto at = [](float distance, float degrees, float height = 0.0f) {
        const float a = degrees * 3.14159265f / 180.0f;
        return kCentre + Vector3(distance * std::cos(a), height, distance * std::sin(a));
    };
    const double charactersAt = Now();
    DamageManager* winner = AddCharacter(kCentre, 0, 0);
    DamageManager* annCharacter = AddCharacter(at(320, 10), 1, 1, 100);       // dies on the 5th tick
    DamageManager* boCharacter = AddCharacter(at(600, 100, 30.0f), 2, 2, 60);  // 3rd tick, on a hill
    std::vector<DamageManager*> everyone = {winner, annCharacter, boCharacter};
    const int botHp[] = {20, 20, 40, 40, 80, 80, 80};
    for (int i = 0; i < 7; ++i) everyone.push_back(AddCharacter(at(350.0f + 90.0f * i, 40.0f + 45.0f * i), -1, -1, botHp[i]));

    int endings = 0;
    bool wasEnded = false;
    double launchedAfter = -1;
    ASSERT_TRUE(PumpFor(20.0f, [&] {
        if (launchedAfter < 0 && rules->IsBattleStart) launchedAfter = Now() - charactersAt;
        if (rules->IsBattleEnded && !wasEnded) ++endings;
        wasEnded = rules->IsBattleEnded;
        return rules->IsBattleEnded;
    }));
    EXPECT_NEAR(launchedAfter, 3.0, 0.1) << "the countdown began when the last character existed";
    PumpFor(4.0f, [&] {
        if (rules->IsBattleEnded && !wasEnded) ++endings;
        wasEnded = rules->IsBattleEnded;
        return false;
    });

    // The zone: the survivor at the centre, nobody else.
    EXPECT_GT(winner->HP.Get(), 0);
    for (size_t i = 1; i < everyone.size(); ++i) EXPECT_EQ(everyone[i]->HP.Get(), 0) << "character " << i;
    EXPECT_EQ(rules->PlayersAlive.Get(), 1u);
    EXPECT_EQ(endings, 1);

    // The winner and the ranks.
    EXPECT_EQ(Hud(host)->panels, (std::vector<std::string>{"Win"}));
    EXPECT_EQ(rules->EndgameRanked, 1);
    EXPECT_EQ(Hud(ann)->panels, (std::vector<std::string>{"Lose"}));
    EXPECT_EQ(Rules(ann)->EndgameRanked, 2) << "only the winner was alive besides Ann";
    EXPECT_EQ(Hud(bo)->panels, (std::vector<std::string>{"Lose"}));
    EXPECT_EQ(Rules(bo)->EndgameRanked, 6) << "Ann, the host and three opponents outlived Bo";

    // The kill badges on a client: nine zone kills, the players by name.
    const auto& badges = Badges(ann)->badges;
    ASSERT_EQ(badges.size(), 9u);
    const std::string enemy = Localization::Get("enemy");
    int namedVictims = 0;
    for (const auto& b : badges) {
        EXPECT_EQ(b.Killer, enemy);
        if (b.Victim == "Ann" || b.Victim == "Bo") ++namedVictims;
    }
    EXPECT_EQ(namedVictims, 2);
    EXPECT_TRUE(Hud(ann)->killFeed.empty()) << "zone kills pop no kill feed";

    // The registry, as the clients read it.
    EXPECT_EQ(rules->playersManager->PlayersData.Get(), "0,1,2,|,,,|0,0,0,|0,1,1,|Host,Ann,Bo,|,");
    for (NetTestBed::Peer* peer : {&ann, &bo}) {
        const PlayersManager* copy = Rules(*peer)->playersManager.Get();
        EXPECT_EQ(copy->GetPlayerData(1).Dead, 1);
        EXPECT_EQ(copy->GetPlayerData(2).Dead, 1);
        EXPECT_EQ(copy->GetPlayerData(0).Dead, 0);
        EXPECT_EQ(copy->GetPlayerData(0).Name, "Host");
    }
    // The clients drew the rings of the current area.
    BattleRoyaleGamePlay* annRules = Rules(ann);
    EXPECT_EQ(annRules->currentArea, rules->currentArea);
    ASSERT_TRUE(annRules->lastDeadArea);
    EXPECT_TRUE(annRules->lastDeadArea->activeSelf());
}

}  // namespace
