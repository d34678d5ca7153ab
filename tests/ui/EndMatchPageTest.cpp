// The shipped in-match pages over a battle royale on a host, on the manual clock: when the
// local player falls, the rules open the "Lose" page and its labels show the rank they sent.

#include <string>

#include <gtest/gtest.h>

#include "../match/MatchBed.h"
#include "match/EndMatchHUD.h"
#include "platform/ui/UiText.h"
#include "ui/PanelsManager.h"

namespace {

class EndMatchPage : public ::testing::Test, protected MatchBed {
protected:
    static EndMatchHUD* Lose(World& world) {
        for (EndMatchHUD* page : world.FindObjectsOfType<EndMatchHUD>(true))
            if (page->gameObject().name() == "Lose") return page;
        return nullptr;
    }
    // What the page's rank label shows.
    static std::string RankLabel(World& world) {
        EndMatchHUD* page = Lose(world);
        Component* rank = page ? page->Rank.Get() : nullptr;
        const UiText* text = rank ? rank->GetComponent<UiText>() : nullptr;
        return text ? text->text : "(no label)";
    }
};

TEST_F(EndMatchPage, TheLosePageShowsTheRankTheRulesSent) {
    auto& host = StartHost();
    {
        WorldScope scope(*host.world);
        host.world->Instantiate("ui/MatchMenus");
    }
    BattleRoyaleGamePlay* rules = SpawnRules([](BattleRoyaleGamePlay& r) {
        r.DeadAreas = {{100, 1, 50, 0}};
        r.CountdownToPlane = 0.5f;
    });
    for (int i = 0; i < 2; ++i) AddCharacter(kCentre + Vector3(5.0f * (i + 1), 0, 0), -1, -1);
    DamageManager* me = AddCharacter(kCentre, 0, 0);
    PumpFor(1.0f);
    // Shown before the match knows a rank (the page opened by its switcher): no rank yet.
    ASSERT_TRUE(PanelsManager::OpenInTheScene(*host.world, "Lose"));
    PumpFor(0.5f);
    EXPECT_EQ(RankLabel(*host.world), EndMatchHUD::kUnknownRank);
    {
        WorldScope scope(*host.world);
        me->ApplyDamage(200, Math::Up, -1, 0);
    }
    PumpFor(0.5f);
    ASSERT_EQ(rules->EndgameRanked, 3);
    EXPECT_TRUE(PanelsManager::IsOpenInTheScene(*host.world, "Lose"));
    EXPECT_EQ(Lose(*host.world)->RankText, "#3");
    EXPECT_EQ(RankLabel(*host.world), "#3");
}

}  // namespace
