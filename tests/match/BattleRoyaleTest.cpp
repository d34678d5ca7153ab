// The battle-royale rules on a host over loopback, on the manual clock: countdown, the zone's
// damage and warnings, the winner, scores and kill texts, and a late joiner's rings.

#include <cmath>

#include <gtest/gtest.h>

#include "MatchBed.h"
#include "characters/CharacterSystem.h"
#include "core/Localization.h"
#include "platform/math/Random.h"
#include "support/LogCapture.h"

namespace {

// Fixture for the rules tests. Protected inheritance from MatchBed lets a test call StartHost,
// SpawnRules or PumpFor directly, and a test that needs several matches can build further MatchBed
// objects of its own.
class BattleRoyale : public ::testing::Test, protected MatchBed {
protected:
    // Reseeding before each test keeps its random draws independent of which tests ran earlier.
    void SetUp() override { Random::InitState(1234); }
    // Moves `rules` straight to a battle whose schedule is `areas`.
    static std::function<void(BattleRoyaleGamePlay&)> Schedule(std::vector<DeadArea> areas, float countdown = 0.5f) {
        // Captured by value because the returned function runs after this call has ended;
        // references to the parameters would dangle.
        return [areas, countdown](BattleRoyaleGamePlay& r) {
            r.DeadAreas = areas;
            r.CountdownToPlane = countdown;
        };
    }
    // The angle runs from the x axis towards the z axis, so AtDistance(80, 180) lies about 80
    // units from kCentre along negative x. The height goes into y alone and leaves the horizontal
    // distance unchanged.
    Vector3 AtDistance(float distance, float angleDegrees, float height = 0.0f) const {
        const float a = angleDegrees * 3.14159265f / 180.0f;
        return kCentre + Vector3(distance * std::cos(a), height, distance * std::sin(a));
    }
};

TEST_F(BattleRoyale, CountdownTextRunsNineToOneThenEmpty) {
    auto& host = StartHost();
    AddCharacter(kCentre, 0, 0);
    BattleRoyaleGamePlay* rules = SpawnRules([](BattleRoyaleGamePlay& r) { r.CountdownToPlane = 10.0f; });
    const double start = Now();
    // Negative means not launched yet. The callback stores the time once, on the first frame with
    // the battle started, and returns false so the pump runs its full 11 s, one second beyond the
    // countdown.
    double launched = -1;
    PumpFor(11.0f, [&] {
        if (launched < 0 && rules->IsBattleStart) launched = Now() - start;
        return false;
    });
    std::vector<std::string> texts;
    // Collapses runs of the same text. Only neighbours are compared, so the empty text survives
    // both at the start and at the end.
    for (const auto& t : Hud(host)->countdownTexts)
        if (texts.empty() || texts.back() != t) texts.push_back(t);
    std::vector<std::string> expected = {""};
    for (int s = 9; s >= 1; --s) expected.push_back(std::to_string(s) + Localization::Get("S"));
    expected.push_back("");
    EXPECT_EQ(texts, expected);
    EXPECT_NEAR(launched, 10.0, 0.05);
    EXPECT_TRUE(Game(host)->IsBattleStart);
}

TEST_F(BattleRoyale, WarningsEveryTenSecondsInTheLastMinute) {
    auto& host = StartHost();
    AddCharacter(kCentre, 0, 0);
    // The first area waits 45 s before closing, which gives a first warning at 45 and then one
    // every ten seconds down to 5. The run of 48 s covers the 0.5 s countdown, that wait and the 1
    // s of closing.
    SpawnRules(Schedule({{45, 1, 100, 0}, {10, 1, 100, 0}}));
    PumpFor(48.0f);
    std::vector<std::string> expected;
    for (int s : {45, 35, 25, 15, 5})
        expected.push_back(Localization::Get("Smog and") + std::to_string(s) + " " +
                           Localization::Get("Seconds later it starts to spread"));
    // The start banner shares the list with the warnings, so its text is passed here to keep it
    // out of the comparison, and the loop below skips it too.
    EXPECT_EQ(Hud(host)->BannerTexts(Localization::Get("GameStart")), expected);
    for (const auto& b : Hud(host)->banners) {
        if (b.Text != Localization::Get("GameStart")) {
            EXPECT_FLOAT_EQ(b.Seconds, 3.0f);
        }
    }
}

TEST_F(BattleRoyale, RingDistanceIsHorizontal) {
    StartHost();
    // Equal radii: the first visible area keeps the centre, so the ring is known exactly.
    BattleRoyaleGamePlay* rules = SpawnRules(Schedule({{0.2f, 0.2f, 50, 0}, {100, 1, 50, 10}}));
    // The ring's radius is 50, so this character is half a unit outside it and the next one half a
    // unit inside. At a height of 20 the second is about 53.4 units from the centre in a straight
    // line, so a check using all three axes would hurt it.
    DamageManager* outside = AddCharacter(AtDistance(50.5f, 30), -1, -1);
    DamageManager* insideOnHill = AddCharacter(AtDistance(49.5f, 200, 20.0f), -1, -1);
    DamageManager* centre = AddCharacter(kCentre, 0, 0);
    // Stops on the first frame that shows damage, so exactly one tick of 10 has landed and 100
    // becomes 90. Pumping for a fixed time instead could let further ticks in.
    ASSERT_TRUE(PumpFor(5.0f, [&] { return outside->HP.Get() < 100; }));
    EXPECT_EQ(rules->currentArea, 1);
    EXPECT_EQ(outside->HP.Get(), 90);
    EXPECT_EQ(insideOnHill->HP.Get(), 100) << "height does not put a character outside the ring";
    EXPECT_EQ(centre->HP.Get(), 100);
}

TEST_F(BattleRoyale, TheClosedFinalAreaKeepsHurting) {
    StartHost();
    // The second area has a radius of 100, an EscapeTime of 0 and 5 damage per tick. The character
    // at the centre stays out of the zone's reach and keeps the battle running.
    BattleRoyaleGamePlay* rules = SpawnRules(Schedule({{0.2f, 0.2f, 100, 0}, {0.5f, 0, 100, 5}}));
    AddCharacter(kCentre, 0, 0);
    DamageManager* late = nullptr;
    ASSERT_TRUE(PumpFor(5.0f, [&] { return rules->ScheduleFinished(); }));
    EXPECT_FLOAT_EQ(rules->LerpValue.Get(), 1.0f) << "an EscapeTime of 0 closes at once";
    // Added only once the schedule is finished, so whatever it loses is dealt by the closed final
    // area. Reaching 90 or less takes at least two ticks of 5.
    late = AddCharacter(AtDistance(150, 90), -1, -1);
    PumpFor(3.2f);
    EXPECT_LE(late->HP.Get(), 90);
}

TEST_F(BattleRoyale, WinnerRules) {
    struct Case {
        const char* what;
        int survivorNetId;  // -2: nobody survives
        // The number of "Win" panels expected on the host's screen; an opponent's victory shows
        // none there.
        int expectWins;
        const char* winner;  // as the server's end-of-match summary names it
    };
    for (const Case c : {Case{"a player survives", 0, 1, "Host"}, Case{"an opponent survives", -1, 0, "Dune"},
                         Case{"the last two die in one tick", -2, 0, ""}}) {
        // Each case gets its own bed, so panels, characters and the ended state of one match do
        // not leak into the next. The bed inherited by the fixture is not started in this test.
        MatchBed m;
        auto& host = m.StartHost();
        m.SpawnRules(Schedule({{0.2f, 0.2f, 50, 0}, {100, 1, 50, 50}}));
        if (c.survivorNetId != -2) {
            DamageManager* survivor = m.AddCharacter(kCentre, c.survivorNetId, c.survivorNetId >= 0 ? 0 : -1);
            // WinnerSummary is compared with this name below. The cast is unchecked and relies on
            // AddCharacter creating a CharacterSystem.
            static_cast<CharacterSystem*>(survivor)->UserName = c.winner;
        }
        // Takes the host player's id 0 unless the survivor already has it, so there is one host
        // player in every case. Both victims stand 80 units out, beyond the radius of 50, and two
        // ticks of 50 bring them from 100 to 0.
        DamageManager* a = m.AddCharacter(AtDistance(80, 0), c.survivorNetId == 0 ? -1 : 0, c.survivorNetId == 0 ? -1 : 0);
        DamageManager* b = m.AddCharacter(AtDistance(80, 180), -1, -1);
        BattleRoyaleGamePlay* rules = Rules(host);
        int endings = 0;
        bool wasEnded = false;
        std::uint64_t deathFrame = 0, endFrame = 0;
        m.PumpFor(6.0f, [&] {
            // Zero doubles as "not seen yet", so only the first frame with both victims down is
            // kept.
            if (!deathFrame && a->HP.Get() == 0 && b->HP.Get() == 0) deathFrame = host.world->frameCount();
            // Counts changes from running to ended rather than frames spent ended. Because the
            // callback never stops the pump, a second ending within the 6 s would be counted as
            // well.
            if (rules->IsBattleEnded && !wasEnded) {
                ++endings;
                endFrame = host.world->frameCount();
            }
            wasEnded = rules->IsBattleEnded;
            return false;
        });
        EXPECT_EQ(endings, 1) << c.what;
        // The one-frame gap means the decision is made with both deaths of a tick already in. That
        // matters in the last case, where nobody may be named although the two did not necessarily
        // fall in the same instant of that frame.
        EXPECT_EQ(endFrame, deathFrame + 1) << c.what << ": decided in the next server frame";
        const auto& panels = Hud(host)->panels;
        EXPECT_EQ(std::count(panels.begin(), panels.end(), "Win"), c.expectWins) << c.what;
        EXPECT_EQ(rules->WinnerSummary(), c.winner) << c.what;
    }
}

TEST_F(BattleRoyale, AfterTheWinTheZoneHurtsNobodyAndTheWinnerKeepsItsWin) {
    auto& host = StartHost();
    BattleRoyaleGamePlay* rules = SpawnRules(Schedule({{0.2f, 0.2f, 50, 0}, {100, 1, 50, 50}}));
    // Both outside the ring: the opponent (tagged "Enemy") falls on the first tick.
    DamageManager* player = AddCharacter(AtDistance(80, 0), 0, 0);
    // Starts with 50 health, so the first tick of 50 kills it while the player drops from 100 to
    // 50. That leaves one survivor who is still outside the ring.
    DamageManager* opponent = AddCharacter(AtDistance(80, 180), -1, -1, 50);
    ASSERT_TRUE(PumpFor(6.0f, [&] { return rules->IsBattleEnded; }));
    EXPECT_EQ(opponent->HP.Get(), 0);
    // Two participants make this a battle that can be won; compare the test of a lone starter,
    // where the value stays 1.
    EXPECT_EQ(rules->PlayersAliveMax.Get(), 2u);
    const std::uint8_t hp = player->HP.Get();
    EXPECT_EQ(hp, 50);
    // One more tick of 50 would kill the player, so unchanged health after this wait shows that
    // the zone has stopped.
    PumpFor(3.0f);
    EXPECT_EQ(player->HP.Get(), hp) << "still outside the ring, but the battle is over";
    {
        WorldScope scope(*host.world);
        player->ApplyDamage(200, Math::Up, -1, 0);  // the winner falls afterwards
    }
    PumpFor(0.5f);
    EXPECT_EQ(player->HP.Get(), 0);
    // Comparing the whole list also rules out a "Lose" panel added after the win.
    EXPECT_EQ(Hud(host)->panels, (std::vector<std::string>{"Win"})) << "a later rank is ignored";
    EXPECT_EQ(rules->EndgameRanked, 1);
}

TEST_F(BattleRoyale, OneWhoStartedAloneIsNeverNamedTheWinner) {
    auto& host = StartHost();
    BattleRoyaleGamePlay* rules = SpawnRules(Schedule({{0.2f, 0.2f, 50, 0}, {100, 1, 50, 50}}));
    DamageManager* player = AddCharacter(kCentre, 0, 0);
    ASSERT_TRUE(PumpFor(3.0f, [&] { return rules->IsBattleStart.Get(); }));
    // Gives the rules time to end the match wrongly while the lone player is alive and inside the
    // ring.
    PumpFor(3.0f);
    EXPECT_EQ(rules->PlayersAliveMax.Get(), 1u);
    EXPECT_FALSE(rules->IsBattleEnded) << "one participant is no battle to win";
    EXPECT_TRUE(Hud(host)->panels.empty());
    {
        WorldScope scope(*host.world);
        player->transform().SetPosition(AtDistance(80, 0));  // walks out into the zone
    }
    // At 80 units the player is outside the radius of 50 and falls after two ticks. The match then
    // ends as a loss, since there is no one left to win it.
    ASSERT_TRUE(PumpFor(4.0f, [&] { return rules->IsBattleEnded; }));
    EXPECT_EQ(player->HP.Get(), 0);
    EXPECT_EQ(Hud(host)->panels, (std::vector<std::string>{"Lose"}));
}

TEST_F(BattleRoyale, RankCountsOtherLivingParticipants) {
    auto& host = StartHost();
    // The first area lasts 100 s and deals no damage, so the zone cannot change who is alive
    // during the test.
    BattleRoyaleGamePlay* rules = SpawnRules(Schedule({{100, 1, 50, 0}}));
    for (int i = 0; i < 4; ++i) AddCharacter(AtDistance(5, 90.0f * i), -1, -1);
    DamageManager* victim = AddCharacter(kCentre, 0, 0);
    PumpFor(1.0f);
    {
        WorldScope scope(*host.world);
        victim->ApplyDamage(200, Math::Up, -1, 0);
    }
    PumpFor(0.1f);
    // The rank is the number of others still alive plus one: 4 + 1 = 5. The victim itself must not
    // be counted among the living.
    EXPECT_EQ(rules->EndgameRanked, 5) << "four others alive";
    EXPECT_EQ(Hud(host)->panels, (std::vector<std::string>{"Lose"}));
}

TEST_F(BattleRoyale, ScoresAndKillTexts) {
    auto& host = StartHost();
    auto& client = Join(1);
    // The 100 s countdown keeps the battle from starting during the test, so the only scores are
    // those sent by hand below.
    BattleRoyaleGamePlay* rules = SpawnRules(Schedule({{100, 1, 50, 0}}, 100.0f));
    // Both peers must be listening before any score is sent, or the badge counts below would fall
    // short. The client is tried only once the host has succeeded.
    ASSERT_TRUE(PumpFor(3.0f, [&] { return ConnectBadges(host) && ConnectBadges(client); }));
    PlayersManager* registry = rules->playersManager.Get();
    ScoreManager* score = rules->scoreManager.Get();
    {
        WorldScope scope(*host.world);
        registry->UpdatePlayerInfo(0, 0, 0, "Host", "", "", true);
        // Registered without a name on purpose: its kill text is expected to show "N/A" as the
        // killer.
        registry->UpdatePlayerInfo(1, 0, 0, "", "", "", true);
    }
    // The kill texts name players, so the client's copy of the registry must hold both entries
    // before the scores go out.
    ASSERT_TRUE(PumpFor(3.0f, [&] { return Rules(client)->playersManager->PlayerList.size() == 2; }));
    {
        WorldScope scope(*host.world);
        // The arguments are killer, victim and number of kills. The id -1 stands for an opponent
        // here and for the zone in the third call, and the texts show both as the "enemy" word.
        score->UpdateScore(1, -1, 1);  // player 1 downs an opponent
        score->UpdateScore(0, 0, 1);   // the host's own grenade
        score->UpdateScore(-1, 1, 1);  // the zone
    }
    ASSERT_TRUE(PumpFor(3.0f, [&] { return Badges(client)->badges.size() == 3; }));
    EXPECT_EQ(registry->GetPlayerData(1).Score, 1);
    EXPECT_EQ(registry->GetPlayerData(1).Dead, 1);
    EXPECT_EQ(registry->GetPlayerData(0).Score, 0) << "a death without another killer scores nothing";
    EXPECT_EQ(registry->GetPlayerData(0).Dead, 1);

    const std::string enemy = Localization::Get("enemy");
    const auto& badges = Badges(client)->badges;
    EXPECT_EQ(badges[0].Killer, "N/A");
    EXPECT_EQ(badges[0].Victim, enemy);
    EXPECT_EQ(badges[0].KillType, Localization::Get("kill"));
    // A death by one's own hand: the victim alone, as a death.
    EXPECT_EQ(badges[1].Killer, std::nullopt);
    EXPECT_EQ(badges[1].Victim, "Host");
    EXPECT_EQ(badges[1].KillType, Localization::Get("died"));
    EXPECT_EQ(badges[2].Killer, enemy);
    EXPECT_EQ(badges[2].KillType, Localization::Get("kill"));
    EXPECT_EQ(Badges(host)->badges.size(), 3u);
    EXPECT_EQ(Badges(host)->badges[1].Killer, std::nullopt);
    // Player 1 is the client, so its kill of an opponent is the single entry. Its later death by
    // the zone adds none.
    ASSERT_EQ(Hud(client)->killFeed.size(), 1u) << "only the killer's machine, and never for the zone";
    EXPECT_EQ(Hud(client)->killFeed[0].KillerScore, 1);
    EXPECT_TRUE(Hud(host)->killFeed.empty()) << "no pop-up on the screen of one who died by his own hand";
    // Polled separately because the badges having arrived does not show that the registry's death
    // counts have too.
    EXPECT_TRUE(PumpFor(2.0f, [&] {
        PlayersManager* copy = Rules(client)->playersManager.Get();
        return copy->GetPlayerData(1).Dead == 1 && copy->GetPlayerData(0).Dead == 1;
    })) << "the registry text reaches the client";
}

TEST_F(BattleRoyale, CountdownWaitsForEveryPlayersCharacterUntilTheTimeOut) {
    auto& host = StartHost();
    auto& client = Join(1);
    // Connection 1 has to be known to the server before the rules are spawned; otherwise there
    // would be no missing character to wait for.
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->Connections().size() == 2; }));
    AddCharacter(kCentre, 0, 0);
    BattleRoyaleGamePlay* rules = SpawnRules();  // countdown 3 s, time-out 5 s
    const double start = Now();
    double launched = -1;
    // Ends on the frame the battle starts. The limit of 9 s leaves one second of slack over the
    // expected 5 + 3 = 8 s.
    PumpFor(9.0f, [&] {
        if (rules->IsBattleStart) launched = Now() - start;
        return rules->IsBattleStart.Get();
    });
    EXPECT_NEAR(launched, 5.0 + 3.0, 0.1) << "connection 1 never got a character";
    (void)client;
    (void)host;
}

// Before the first circle shows, the zone timers count down to it (the countdown, then the
// hidden first area), on the host and on a client alike; afterwards to the next ring closing.
TEST_F(BattleRoyale, TheZoneTimerCountsDownToTheFirstCircleOnEveryPeer) {
    // The test schedule: a 3 s countdown, then the hidden first area's 2 + 1 s.
    auto& host = StartHost();
    auto& client = Join(1);
    ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->Connections().size() == 2; }));
    BattleRoyaleGamePlay* rules = SpawnRules();
    AddCharacter(kCentre, 0, 0);
    AddCharacter(kCentre + Vector3(5, 0, 0), 1, 1);
    ASSERT_TRUE(bed.Pump([&] { return Rules(client) && Rules(client)->CountdownToPlaneSync.Get() == 2; }));
    // The synced number is whole seconds, one less than the time it stands for. At 2 the timer
    // reads 2 + 1 + 3 = 6: the full 3 s countdown plus the 3 s of the hidden first area.
    for (BattleRoyaleGamePlay* r : {rules, Rules(client)})
        EXPECT_FLOAT_EQ(r->ZoneTimerSeconds(), static_cast<float>(r->CountdownToPlaneSync.Get()) + 1.0f + 3.0f);
    // Once counting, the timer never blanks, the countdown's last second included.
    bool blanked = false;
    ASSERT_TRUE(PumpFor(4.0f, [&] {
        // A negative timer means blank. The result is accumulated over both peers and every pumped
        // frame, so a gap of a single frame is caught.
        for (BattleRoyaleGamePlay* r : {rules, Rules(client)}) blanked = blanked || r->ZoneTimerSeconds() < 0.0f;
        return Rules(client)->IsBattleStart.Get();
    }));
    EXPECT_FALSE(blanked) << "the zone timer went blank before the plane";
    // A player who joins during the flight learns when the first area began.
    PumpFor(0.5f);
    auto& late = Join(5);
    ASSERT_TRUE(bed.Pump([&] { return Rules(late) && Rules(late)->IsBattleStart.Get(); }));
    PumpFor(0.5f);
    // The bounds below hold only while the first area is still running, so this has to be
    // confirmed first.
    ASSERT_EQ(rules->currentArea, 0);
    EXPECT_GT(rules->ZoneTimerSeconds(), 0.5f);
    EXPECT_LT(rules->ZoneTimerSeconds(), 2.0f) << "of the first area's 3 s, 1 s or more have passed";
    // A late joiner that counted the 3 s from its own arrival would show clearly more than the
    // host. The tolerance of 0.1 s therefore proves that it received the real start.
    for (NetTestBed::Peer* peer : {&client, &late})
        EXPECT_NEAR(Rules(*peer)->ZoneTimerSeconds(), rules->ZoneTimerSeconds(), 0.1f) << "the first area's start";
    ASSERT_TRUE(PumpFor(3.0f, [&] { return Rules(client)->currentArea == 1; }));
    PumpFor(0.5f);
    for (BattleRoyaleGamePlay* r : {rules, Rules(client)}) {
        // From area 1 on the timer has no countdown part left and equals the time to the next area
        // on each peer.
        EXPECT_FLOAT_EQ(r->ZoneTimerSeconds(), r->GetTimeToNextArea());
        EXPECT_GT(r->ZoneTimerSeconds(), 2.0f);
    }
    (void)host;
}

TEST_F(BattleRoyale, ALateJoinerShowsTheCurrentRingsAtOnce) {
    auto& host = StartHost();
    AddCharacter(kCentre, 0, 0);
    BattleRoyaleGamePlay* rules = SpawnRules();
    ASSERT_TRUE(PumpFor(15.0f, [&] { return rules->currentArea == 2; }));
    PumpFor(0.5f);
    auto& late = Join(5);
    ASSERT_TRUE(bed.Pump([&] { return Rules(late) != nullptr; }));
    // Timing starts when the rules object appears on the new peer, so connecting and loading do
    // not count against the one-second limit.
    const double joined = late.world->time();
    ASSERT_TRUE(bed.Pump([&] {
        BattleRoyaleGamePlay* copy = Rules(late);
        // The ring object may not exist yet on the first frames, so it is tested before its active
        // state is read.
        return copy->currentArea == 2 && copy->lastDeadArea && copy->lastDeadArea->activeSelf();
    }));
    EXPECT_LT(late.world->time() - joined, 1.0);
    BattleRoyaleGamePlay* copy = Rules(late);
    // The ring's position and scale are compared exactly, while the remaining time below gets a
    // tolerance because each peer runs its own clock.
    EXPECT_EQ(copy->positionTmp, rules->positionTmp);
    EXPECT_EQ(copy->scaleTmp, rules->scaleTmp);
    EXPECT_NEAR(copy->GetTimeToNextArea(), rules->GetTimeToNextArea(), 0.2);
    ASSERT_TRUE(copy->safeArea);
    const Vector3 d = copy->safeArea->transform().position() - rules->CentreArea.Get();
    EXPECT_LT(std::hypot(d.x, d.z), 0.01f);
    (void)host;
}

}  // namespace

namespace {

TEST_F(BattleRoyale, MatchWideStateReachesClients) {
    auto& host = StartHost();
    // Set on the host alone and before the client joins, so the client can only have the value
    // from the server.
    Game(host)->GameViewType = GameView::TPS;
    auto& client = Join(1);
    SpawnRules([](BattleRoyaleGamePlay& r) {
        r.MapEnabled = false;
        r.CountdownToPlane = 100.0f;
    });
    ASSERT_TRUE(bed.Pump([&] { return Rules(client) != nullptr; }));
    Rules(client)->MapEnabled = true;  // the flag is the template's, per peer
    // Taken after the flag is flipped, because the client may already have hidden its map while
    // the template's false was in force. From here on the count must stay still.
    const int before = Hud(client)->hideMapCalls;
    PumpFor(0.5f);
    EXPECT_EQ(Game(client)->GameViewType, GameView::TPS) << "the server's view rule is copied every frame";
    EXPECT_GE(Hud(host)->hideMapCalls, 20) << "hidden every frame while MapEnabled is false";
    EXPECT_EQ(Hud(client)->hideMapCalls, before);
    // No characters were added and the countdown is 100 s, so the count stays at zero, and the
    // text must still be shown for it.
    EXPECT_EQ(Rules(client)->PlayersAlive.Get(), 0u);
    ASSERT_FALSE(Hud(client)->aliveTexts.empty());
    EXPECT_EQ(Hud(client)->aliveTexts.back(), "0" + Localization::Get("survive"));
}

TEST(GameViewWire, AFixedIntegerThatMustNameAView) {
    NetWriter w;
    NetWrite(w, GameView::Both);
    ASSERT_EQ(w.Size(), 4u);
    // Starts at a different view than the one written, so that reading Both proves the value was
    // really replaced.
    GameView view = GameView::FPS;
    NetReader ok(w.Data());
    NetRead(ok, view, NetLimits{}, "View");
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(view, GameView::Both);
    NetWriter bad;
    bad.WriteU32(7);
    NetReader r(bad.Data());
    NetRead(r, view, NetLimits{}, "View");
    EXPECT_TRUE(r.Failed());
    // The failed read of 7 leaves the target as the earlier successful read set it, so a bad
    // message does not put an unknown view into the variable.
    EXPECT_EQ(view, GameView::Both);
}

}  // namespace
