// The team death match on the arena: the shipped death-match rules and scene, a server
// without a client of its own and two players. The players start on different teams at
// their bases; a dead player picks a side with the team buttons and comes back for that
// team once the rules' delay has passed; kills by the other team score for the killer's
// team, and the match ends at the score limit or the time limit (a draw on equal points).

#include <gtest/gtest.h>

#include "DeathMatchSession.h"
#include "match/DeathMatchMod.h"
#include "match/DeathMatchGamePlay.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayersManager.h"
#include "platform/gui/GuiBackend.h"

namespace {

TEST(DeathMatchButtons, TheTeamGroupIsCentred) {
    EXPECT_EQ(DeathMatchMod::TeamButton(1, 1920, 1080), (GuiRect{610, 340, 300, 400}));
    EXPECT_EQ(DeathMatchMod::TeamButton(2, 1920, 1080), (GuiRect{1010, 340, 300, 400}));
}

class DeathMatch : public DeathMatchSession {};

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
    const std::uint8_t own = annOnServer->Team.Get();
    const std::uint8_t other = own == 1 ? 2 : 1;
    ASSERT_NE(own, 0);
    {
        WorldScope scope(*ann->world);
        teams->ChooseTeam(other);  // Bo's side, which has more players than Ann's without her
    }
    ASSERT_TRUE(bed.Pump([&] { return annHere->HP.Get() > 0; }, 200));
    EXPECT_EQ(annOnServer->Team.Get(), own) << "a switch to the larger side is refused; the team stays";
    const auto atOwnBase = [own](CharacterSystem* c) { return (c->transform().position().x < 0.0f) == (own == 1); };
    EXPECT_TRUE(atOwnBase(annOnServer)) << "the server puts her at her team's base, not the point she named";
    EXPECT_TRUE(bed.Pump([&] { return atOwnBase(annHere); }, 100)) << "and so does her own client";
}

// The match on the server, a kill of one player's character by another player as its hit
// does it (the damage model's entry, with the attacker's id and team), and the way back.
class TeamMatch : public DeathMatch {
protected:
    static NetworkGameplayManager* RulesOf(NetTestBed::Peer& p) {
        return p.world->FindObjectOfType<NetworkGameplayManager>();
    }
    DeathMatchGamePlay* Rules() { return dynamic_cast<DeathMatchGamePlay*>(RulesOf(bed.server)); }
    void Start(int scoreLimit, float timeLimit) {
        StartMatchWithAnnAndBo();
        annHere = CharacterOf(*ann, "A-1-1");
        annThere = CharacterOf(bed.server, "A-1-1");
        boThere = CharacterOf(bed.server, "B-2-2");
        ASSERT_TRUE(annHere && annThere && boThere && Rules());
        Rules()->ScoreLimit = scoreLimit;
        Rules()->TimeLimit = timeLimit;
    }
    void Kill(CharacterSystem* victim, CharacterSystem* killer) {
        {
            WorldScope scope(*bed.server.world);
            victim->ApplyDamage(250, Math::Up, killer->NetID.Get(), killer->Team.Get());
        }
        bed.PumpFrames(10);
    }
    void BringAnnBack() {
        bed.PumpFrames(170);  // past the 3 s delay
        {
            WorldScope scope(*ann->world);
            ann->world->FindObjectOfType<DeathMatchMod>()->ChooseTeam(annThere->Team.Get());
        }
        ASSERT_TRUE(bed.Pump([&] { return annThere->HP.Get() > 0; }, 200));
    }
    CharacterSystem* annHere = nullptr;
    CharacterSystem* annThere = nullptr;
    CharacterSystem* boThere = nullptr;
};

TEST_F(TeamMatch, PlayersStartOnDifferentTeamsAtTheirBasesAndTheRegistryShowsTheSides) {
    Start(30, 600.0f);
    const std::uint8_t annTeam = annThere->Team.Get(), boTeam = boThere->Team.Get();
    EXPECT_NE(annTeam, 0);
    EXPECT_NE(boTeam, 0);
    EXPECT_NE(annTeam, boTeam);
    for (CharacterSystem* c : {annThere, boThere})
        EXPECT_EQ(c->transform().position().x < 0.0f, c->Team.Get() == 1) << "team 1 at the west base, team 2 at the east";
    PlayersManager* registry = RulesOf(*bo)->playersManager.Get();
    ASSERT_TRUE(bed.Pump([&] { return registry->GetPlayerData(annThere->NetID.Get()).Team == std::to_string(annTeam); }, 200));
    EXPECT_EQ(registry->GetPlayerData(boThere->NetID.Get()).Team, std::to_string(boTeam));
}

TEST_F(TeamMatch, TheScoreLimitEndsTheMatchWithTheKillersTeamAsWinner) {
    Start(2, 600.0f);
    Kill(annThere, boThere);
    ASSERT_TRUE(bed.Pump([&] { return annHere->HP.Get() == 0; }, 200));
    bed.PumpFrames(20);
    EXPECT_EQ(RulesOf(*ann)->EndgameRanked, 0) << "a death in a team match is not the end of it";
    EXPECT_EQ(Rules()->ScoreOf(boThere->Team.Get()), 1u);
    EXPECT_FALSE(Rules()->IsBattleEnded);
    BringAnnBack();
    bed.PumpFrames(150);  // past the 5 s after which a dead body's entity goes
    ASSERT_EQ(CharacterOf(*ann, "A-1-1"), annHere) << "the character came back and stays";
    ASSERT_GT(annHere->HP.Get(), 0);
    Kill(annThere, boThere);

    EXPECT_TRUE(Rules()->IsBattleEnded);
    EXPECT_EQ(Rules()->WinnerTeam.Get(), boThere->Team.Get());
    EXPECT_EQ(Rules()->WinnerSummary(), "team " + std::to_string(boThere->Team.Get()) + " (Bo) " +
                                            (boThere->Team.Get() == 1 ? "2:0" : "0:2"));
    ASSERT_TRUE(bed.Pump([&] { return RulesOf(*bo)->EndgameRanked == 1 && RulesOf(*ann)->EndgameRanked == 2; }, 200))
        << "the winners are told they won, the others their team's place";
    EXPECT_EQ(RulesOf(*ann)->PlayersAliveMax.Get(), 2u) << "the end panel reads #2/2";
    EXPECT_TRUE(bed.Pump([&] { return Net().Phase() == SessionPhase::AfterMatch; }, 50));
    PlayersManager* registry = RulesOf(*ann)->playersManager.Get();
    ASSERT_TRUE(bed.Pump([&] { return registry->GetPlayerData(boThere->NetID.Get()).Score == 2; }, 200));
    EXPECT_EQ(registry->GetPlayerData(annThere->NetID.Get()).Dead, 2);
    // Nothing scores once the match is decided.
    BringAnnBack();
    Kill(annThere, boThere);
    EXPECT_EQ(Rules()->ScoreOf(boThere->Team.Get()), 2u);
}

// The clients' clock shows the server's limit, not their own copy of the rules; and once a
// side has nobody left (Bo leaves), the match is over with the team left as winner.
TEST_F(TeamMatch, TheClockFollowsTheServerAndAnEmptiedSideEndsTheMatch) {
    Start(30, 90.0f);
    auto* annRules = dynamic_cast<DeathMatchGamePlay*>(RulesOf(*ann));
    ASSERT_NE(annRules, nullptr);
    EXPECT_TRUE(bed.Pump([&] { return annRules->TimeLimitSeconds.Get() == 90u; }, 200))
        << "the client's template says " << annRules->TimeLimit << " s";
    EXPECT_FALSE(Rules()->IsBattleEnded);
    const std::uint8_t annTeam = annThere->Team.Get();
    {
        WorldScope scope(*bo->world);
        bo->manager->StopClient();
    }
    ASSERT_TRUE(bed.Pump([&] { return Rules()->IsBattleEnded; }, 400)) << "one side is empty";
    EXPECT_EQ(Rules()->WinnerTeam.Get(), annTeam);
    EXPECT_TRUE(bed.Pump([&] { return annRules->EndgameRanked == 1; }, 200));
}

// At the time limit the team ahead wins; level points (none scored, or a death by one's own
// hand, which scores for nobody) are a draw and everyone is told place 1.
struct TimeOutCase {
    const char* what;
    bool boKillsAnn;
    bool annKillsHerself;
    bool draw;
};

class TeamMatchTimeOut : public TeamMatch, public ::testing::WithParamInterface<TimeOutCase> {};

TEST_P(TeamMatchTimeOut, NamesTheTeamAheadOrADraw) {
    const TimeOutCase& c = GetParam();
    Start(30, 4.0f);
    if (c.boKillsAnn) Kill(annThere, boThere);
    if (c.annKillsHerself) Kill(annThere, annThere);
    ASSERT_TRUE(bed.Pump([&] { return Rules()->IsBattleEnded; }, 400));
    EXPECT_EQ(Rules()->IsDraw, c.draw);
    if (c.draw) {
        EXPECT_EQ(Rules()->WinnerSummary(), "draw 0:0");
        EXPECT_TRUE(bed.Pump([&] { return RulesOf(*ann)->EndgameRanked == 1 && RulesOf(*bo)->EndgameRanked == 1; }, 200));
    } else {
        EXPECT_EQ(Rules()->WinnerTeam.Get(), boThere->Team.Get());
        EXPECT_TRUE(bed.Pump([&] { return RulesOf(*ann)->EndgameRanked == 2 && RulesOf(*bo)->EndgameRanked == 1; }, 200));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TeamMatchTimeOut,
                         ::testing::Values(TimeOutCase{"NoKill", false, false, true},
                                           TimeOutCase{"OwnHand", false, true, true},
                                           TimeOutCase{"BoKillsAnn", true, false, false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
