// The team death match on the arena: the shipped death-match rules and scene, a server
// without a client of its own and two players. A dead player picks a side with the team
// buttons and comes back for that team at its base once the rules' delay has passed.

#include <gtest/gtest.h>

#include "SessionBed.h"
#include "match/DeathMatchMod.h"
#include "match/NetworkGameplayManager.h"
#include "platform/gui/GuiBackend.h"

namespace {

TEST(DeathMatchButtons, TheTeamGroupIsCentred) {
    EXPECT_EQ(DeathMatchMod::TeamButton(1, 1920, 1080), (GuiRect{610, 340, 300, 400}));
    EXPECT_EQ(DeathMatchMod::TeamButton(2, 1920, 1080), (GuiRect{1010, 340, 300, 400}));
}

class DeathMatch : public ::testing::Test, protected SessionBed {
protected:
    void SetUp() override {
        playScene = "arena";
        rules = "match/DeathMatch";
    }
    void TearDown() override {
        playScene = "island";
        rules = "match/tests/ShortZone";
    }
};

TEST_F(DeathMatch, ADeadPlayerChoosesATeamAndRespawnsAfterTheDelay) {
    StartMatchWithAnnAndBo();
    CharacterSystem* annHere = CharacterOf(*ann, "A-1-1");
    CharacterSystem* annOnServer = CharacterOf(bed.server, "A-1-1");
    ASSERT_TRUE(annHere && annOnServer && annHere->hasAuthority());
    DeathMatchMod* teams = ann->world->FindObjectOfType<DeathMatchMod>();
    ASSERT_NE(teams, nullptr);
    {
        WorldScope scope(*ann->world);
        EXPECT_FALSE(Korvo::playerManager()->AutoRespawn) << "the death match turns automatic respawn off";
    }

    {
        WorldScope scope(*bed.server.world);
        annOnServer->HP = 0;  // killed
    }
    ASSERT_TRUE(bed.Pump([&] { return annHere->HP.Get() == 0; }, 200));
    {
        WorldScope scope(*ann->world);
        teams->ChooseTeam(2);  // too early
    }
    bed.PumpFrames(20);
    EXPECT_EQ(annOnServer->HP.Get(), 0) << "the respawn delay has not passed";

    bed.PumpFrames(160);  // past the rules' 3 s
    {
        WorldScope scope(*ann->world);
        teams->ChooseTeam(2);
    }
    ASSERT_TRUE(bed.Pump([&] { return annHere->HP.Get() > 0; }, 200));
    EXPECT_EQ(annOnServer->Team.Get(), 2);
    EXPECT_GT(annHere->transform().position().x, 25.0f) << "at team 2's base";
    EXPECT_TRUE(bed.Pump([&] { return annOnServer->transform().position().x > 25.0f; }, 100))
        << "the server follows the owner's report";
}

}  // namespace
