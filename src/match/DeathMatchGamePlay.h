#pragma once
// The match rules of team death matches. Fighting is open from the first frame (like the
// sandbox) and a dead player comes back after RespawnDelay with a team of Teams. Every kill
// of a player by a player of another team scores one point for the killer's team; a death by
// one's own hand, the level or an opponent scores nothing, and kills of or by opponents
// (net id -1) count for no team.
//
// The match ends, on the server, when a team reaches ScoreLimit (it wins) or when TimeLimit
// has run out (the team with most points wins; equal points are a draw), or when fewer than
// two teams have players (the team left wins; none left is a draw). Then every
// player's client is told its result (the winners TargetPlayerWin, the others
// TargetPlayerKilled with their team's place, 1 for everyone at a draw), a banner names the
// result, IsBattleEnded is set and the session leads back to the lobby. A death during the
// match tells its player no rank: it is not the end of its match.
//
// Synchronized fields after the base's: TeamScores 0x10 (one count per entry of Teams, in
// that order), TimeLeft 0x20 (whole seconds, packed unsigned), WinnerTeam 0x40 (0 while
// playing and at a draw), TimeLimitSeconds 0x80. PlayersAliveMax is the number of teams (the end panel reads
// "#place/teams") and PlayersAlive the living participants. The server also writes each
// player's current team into the player registry, so every scoreboard shows the sides.

#include <cstdint>
#include <string>
#include <vector>

#include "match/NetworkGameplayManager.h"

class DeathMatchGamePlay : public NetworkGameplayManager {
public:
    DeathMatchGamePlay();

    // ---- Fields (template-settable) ----
    int ScoreLimit = 30;        // points a team needs to win at once; 0: no limit
    float TimeLimit = 600.0f;   // seconds of play; 0: no limit
    SyncVar<std::vector<std::uint32_t>> TeamScores{this, 0x10, {}};
    SyncVar<std::uint32_t> TimeLeft{this, 0x20, 0u};
    SyncVar<std::uint8_t> WinnerTeam{this, 0x40, 0};
    // The server's time limit in whole seconds (0: none), so every client's clock follows the
    // server's rules rather than its own copy of the template.
    SyncVar<std::uint32_t> TimeLimitSeconds{this, 0x80, 0u};
    // Seconds from the start after which a match with players on fewer than two teams ends
    // (it also ends at once when a side empties after both had players).
    float TeamsGrace = 15.0f;
    bool IsDraw = false;  // server: the time ran out on equal points

    // Points of `team` (0 for a team the mode does not offer).
    std::uint32_t ScoreOf(std::uint8_t team) const;
    // "team 1 (Ann, Cy) 5:3" or "draw 2:2", for the server's end-of-match summary.
    std::string WinnerSummary() const override;

    void OnUpdateScoreMessage(const ScoreEvent& event) override;

protected:
    bool RanksOnDeath() const override { return false; }
    void Start() override;
    void Update() override;

private:
    std::uint8_t TeamOfPlayer(int playerId) const;
    void WriteTeamsToRegistry();
    void CheckEnd(double now);
    void EndWith(std::uint8_t winner);
    std::string ScoreLine() const;
    double startTime_ = 0.0;
    double teamsTmp_ = -1.0;
    bool sawTwoTeams_ = false;
};
