// Respawning is the match rules' decision, checked on the server: a player's dead character
// asks through its own respawn request (as the player manager does) and comes back only
// where the mode allows it, after its delay, with a team the mode offers.

#include <gtest/gtest.h>

#include "MatchBed.h"
#include "support/LogCapture.h"

namespace {

class RespawnRules : public ::testing::Test, protected MatchBed {
protected:
    DamageManager* DeadPlayer(const char* rules) {
        StartHost();
        SpawnRules({}, rules);
        DamageManager* dm = AddCharacter(kCentre, 0, 0, 10);
        PumpFor(0.1f);
        WorldScope scope(*bed.server.world);
        dm->HP = 0;  // dead, as the damage model leaves it
        PumpFor(0.1f);
        return dm;
    }
    void Ask(DamageManager* dm, std::uint8_t team) {
        WorldScope scope(*bed.server.world);
        dm->ReSpawn(team, -1);
        PumpFor(0.1f);
    }
};

TEST_F(RespawnRules, DeathMatchWaitsForItsDelayAndOffersItsTeams) {
    LogCapture log;
    DamageManager* dm = DeadPlayer("match/DeathMatch");
    ASSERT_EQ(dm->HP.Get(), 0);
    Ask(dm, 1);
    EXPECT_EQ(dm->HP.Get(), 0);
    EXPECT_EQ(log.Count(LogKind::Warning, "the respawn delay has not passed"), 1);
    PumpFor(3.0f);
    Ask(dm, 7);
    EXPECT_EQ(dm->HP.Get(), 0);
    EXPECT_EQ(log.Count(LogKind::Warning, "team 7 is not allowed"), 1);
    Ask(dm, 2);
    EXPECT_EQ(dm->HP.Get(), dm->HPmax) << "after the delay, with an offered team";
    EXPECT_EQ(dm->Team.Get(), 2);
}

TEST_F(RespawnRules, BattleRoyaleNeverRespawnsAPlayer) {
    LogCapture log;
    DamageManager* dm = DeadPlayer("match/BattleRoyaleTest");
    PumpFor(5.0f);
    Ask(dm, 0);
    EXPECT_EQ(dm->HP.Get(), 0);
    EXPECT_EQ(log.Count(LogKind::Warning, "this mode has no respawn"), 1);
}

}  // namespace
