/*
 * Runs a team death match on the server and shows score and clock on peers that have a HUD. Update
 * publishes the clock, copies the sides into the registry every half second and asks CheckEnd
 * whether the match is over; a scoring kill asks it again at once. TeamScores runs parallel to
 * Teams, so a team's position in Teams is also its index in the scores. EndWith sets
 * IsBattleEnded, after which kills score nothing and CheckEnd returns early, so the result is
 * announced once.
 */
#include "match/DeathMatchGamePlay.h"

#include <algorithm>
#include <cmath>

#include "characters/CharacterRequests.h"
#include "characters/PlayerCharacter.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "match/HudLink.h"
#include "net/PlayersManager.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

constexpr double kTeamsInterval = 0.5;  // seconds between writes of the sides to the registry

}  // namespace

// Team numbers start at 1 because 0 means "no team" throughout: TeamOfPlayer returns it for an
// unknown player, and EndWith takes it as a draw.
DeathMatchGamePlay::DeathMatchGamePlay() {
    Teams = {1, 2};
    RespawnAllowed = true;
    RespawnDelay = 3.0f;
}

void DeathMatchGamePlay::Start() {
    if (ScoreLimit < 0) {
        Log::Error("DeathMatchGamePlay: ScoreLimit " + std::to_string(ScoreLimit) + " is negative; no score limit");
        ScoreLimit = 0;
    }
    // The negated comparison also catches NaN, for which every ordering test is false; infinity
    // passes it and needs the second test.
    if (!(TimeLimit >= 0.0f) || !std::isfinite(TimeLimit)) {
        Log::Error("DeathMatchGamePlay: TimeLimit is not a number of seconds of 0 or more; no time limit");
        TimeLimit = 0.0f;
    }
    if (GameManager* game = Korvo::gameManager().Get()) game->IsBattleStart = true;
    startTime_ = world().time();
    if (isServer()) {
        IsBattleStart = true;
        IsBattleEnded = false;
        // One zero for each entry of Teams, in the same order, because ScoreOf and the kill
        // handler look a team up by that position.
        TeamScores = std::vector<std::uint32_t>(Teams.size(), 0u);
        // The end panel reads "#place/teams".
        PlayersAliveMax = static_cast<std::uint32_t>(Teams.size());
    }
    NetworkGameplayManager::Start();
}

void DeathMatchGamePlay::Update() {
    if (isServer()) {
        const double now = world().time();
        TimeLimitSeconds = TimeLimit > 0.0f ? static_cast<std::uint32_t>(std::ceil(TimeLimit)) : 0u;
        if (TimeLimit > 0.0f) {
            // Rounded up, so the clock shows 0 only once the time has really run out: with 0.2 s
            // left it still says 1.
            const double left = startTime_ + TimeLimit - now;
            TimeLeft = left > 0.0 ? static_cast<std::uint32_t>(std::ceil(left)) : 0u;
        }
        // teamsTmp_ starts at -1, so the first frame already passes this test and the sides need
        // not wait half a second.
        if (now >= teamsTmp_ + kTeamsInterval) {
            teamsTmp_ = now;
            WriteTeamsToRegistry();
            PlayersAlive = static_cast<std::uint32_t>(CountLivingParticipants());
        }
        CheckEnd(now);
    }
    if (HudLink::Hud()) {
        std::string text = ScoreLine();
        // Uses the synchronized limit, where 0 means no clock. With scores of 5 and 3 and 125 s
        // left, the text is "5:3  2:05"; the extra 0 keeps the seconds at two digits.
        if (TimeLimitSeconds.Get() > 0) {
            const std::uint32_t left = TimeLeft.Get();
            const std::uint32_t seconds = left % 60;
            text += "  " + std::to_string(left / 60) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
        }
        HudLink::SetAliveText(text);
    }
    NetworkGameplayManager::Update();
}

std::uint32_t DeathMatchGamePlay::ScoreOf(std::uint8_t team) const {
    const auto it = std::find(Teams.begin(), Teams.end(), team);
    if (it == Teams.end()) return 0;
    const auto index = static_cast<size_t>(it - Teams.begin());
    // On a client the list is empty until the server's scores arrive, so the index is checked and
    // the score reads 0 until then.
    return index < TeamScores->size() ? TeamScores.Get()[index] : 0u;
}

std::string DeathMatchGamePlay::ScoreLine() const {
    std::string line;
    for (size_t i = 0; i < TeamScores->size(); ++i) line += (i ? ":" : "") + std::to_string(TeamScores.Get()[i]);
    return line;
}

std::uint8_t DeathMatchGamePlay::TeamOfPlayer(int playerId) const {
    // Opponents share the id -1, so a negative id cannot tell one character from another and gets
    // no team.
    if (playerId < 0) return 0;
    for (PlayerCharacter* character : Participants())
        if (character->NetID.Get() == playerId && character->Team.Get() != 0) return character->Team.Get();
    return 0;
}

void DeathMatchGamePlay::OnUpdateScoreMessage(const ScoreEvent& event) {
    NetworkGameplayManager::OnUpdateScoreMessage(event);
    if (!isServer() || IsBattleEnded) return;
    const int killer = static_cast<int>(event.ID);
    const int victim = event.OtherID;
    if (killer < 0 || victim < 0 || killer == victim) return;
    const std::uint8_t team = TeamOfPlayer(killer);
    // A kill within one's own team scores nothing. A victim whose side is unknown yields 0, which
    // differs from the killer's team, so that kill still counts.
    if (team == 0 || team == TeamOfPlayer(victim)) return;
    const auto it = std::find(Teams.begin(), Teams.end(), team);
    if (it == Teams.end()) return;
    // The scores are changed in a copy and assigned back as a whole. The resize keeps the index
    // below valid even if the list is shorter than Teams.
    std::vector<std::uint32_t> scores = TeamScores.Get();
    scores.resize(Teams.size(), 0u);
    ++scores[static_cast<size_t>(it - Teams.begin())];
    TeamScores = scores;
    // Lets the deciding kill end the match at once instead of at the next Update.
    CheckEnd(world().time());
}

// Copies each participant's current team into the registry entry with the same net id, as decimal
// text. The entry's team is optional, and an unset one differs from any text, so it is filled the
// first time. The registry is rewritten only when something changed, which keeps the half-second
// call cheap.
void DeathMatchGamePlay::WriteTeamsToRegistry() {
    PlayersManager* registry = playersManager.Get();
    if (!registry) return;
    bool changed = false;
    for (PlayerCharacter* character : Participants()) {
        const int id = character->NetID.Get();
        if (id < 0 || character->Team.Get() == 0) continue;
        const std::string team = std::to_string(character->Team.Get());
        for (PlayerData& entry : registry->PlayerList)
            if (entry.ID == id && entry.Team != team) {
                entry.Team = team;
                changed = true;
            }
    }
    if (changed) registry->rewritePlayersData();
}

// Tests the endings in order: score limit, empty sides, time limit. The order matters, since a
// team that reaches the limit wins even if the other side empties or the time runs out in the same
// frame.
void DeathMatchGamePlay::CheckEnd(double now) {
    if (!isServer() || IsBattleEnded || Teams.empty()) return;
    if (ScoreLimit > 0)
        for (std::uint8_t team : Teams)
            if (ScoreOf(team) >= static_cast<std::uint32_t>(ScoreLimit)) return EndWith(team);
    // A side nobody plays on cannot be fought: the match ends with the team left, if any.
    std::vector<std::uint8_t> manned;
    for (PlayerCharacter* character : Participants()) {
        const std::uint8_t team = character->Team.Get();
        if (team != 0 && OffersTeam(team) && std::find(manned.begin(), manned.end(), team) == manned.end())
            manned.push_back(team);
    }
    // At the start a side may be empty only because players are still choosing, so that is
    // tolerated until TeamsGrace has passed. Once both sides have had players, an emptied side
    // ends the match immediately.
    if (manned.size() >= 2) sawTwoTeams_ = true;
    else if (sawTwoTeams_ || now >= startTime_ + TeamsGrace) {
        Log::Info("Death match: fewer than two teams have players");
        return EndWith(manned.empty() ? 0 : manned.front());
    }
    if (TimeLimit <= 0.0f || now < startTime_ + TimeLimit) return;
    std::uint8_t best = 0;
    std::uint32_t bestScore = 0;
    bool tied = false;
    // A higher score clears an earlier tie, so only a tie for the lead counts. Scores 4, 4, 6 give
    // the third team the win; 6, 4, 6 stay tied and end as a draw.
    for (std::uint8_t team : Teams) {
        const std::uint32_t score = ScoreOf(team);
        if (best == 0 || score > bestScore) best = team, bestScore = score, tied = false;
        else if (score == bestScore) tied = true;
    }
    EndWith(tied ? 0 : best);
}

void DeathMatchGamePlay::EndWith(std::uint8_t winner) {
    // Must come first: the loop below takes each player's team from the registry, which may be up
    // to half a second old.
    WriteTeamsToRegistry();
    IsBattleEnded = true;
    IsDraw = winner == 0;
    WinnerTeam = winner;
    TimeLeft = 0u;
    Log::Info("Death match over: " + (IsDraw ? std::string("draw") : "team " + std::to_string(winner) + " wins") + ", " +
              ScoreLine());
    Broadcast(IsDraw ? Localization::Get("MatchDraw")
                     : Localization::Get("Team") + " " + std::to_string(winner) + " " + Localization::Get("TeamWins"),
              5.0f);
    // Every player learns its result: the winners win, the others get their team's place.
    PlayersManager* registry = playersManager.Get();
    if (!registry) return;
    for (const PlayerData& entry : registry->PlayerList) {
        if (entry.ID < 0) continue;
        // A missing team stays 0, which can never match a winner, because a winner of 0 is a draw.
        int team = 0;
        if (entry.Team) team = std::atoi(entry.Team->c_str());
        if (!IsDraw && team == winner) {
            PlayerWin(entry.ID);
            continue;
        }
        // The place is one more than the number of teams with a higher score: at 5:3 a player of
        // the second team gets 2. A player with no valid team gets the last place.
        int place = 1;
        const bool known = team > 0 && OffersTeam(static_cast<std::uint8_t>(team));
        if (!known) place = static_cast<int>(Teams.size());
        else
            for (std::uint8_t other : Teams)
                if (ScoreOf(other) > ScoreOf(static_cast<std::uint8_t>(team))) ++place;
        SendTo(entry.ID, &NetworkGameplayManager::TargetPlayerKilled, place);
    }
}

std::string DeathMatchGamePlay::WinnerSummary() const {
    if (!IsBattleEnded) return "none";
    if (IsDraw) return "draw " + ScoreLine();
    std::string names;
    // Matches on the decimal text that WriteTeamsToRegistry stores, so the names follow the
    // registry rather than the living characters.
    if (PlayersManager* registry = playersManager.Get())
        for (const PlayerData& entry : registry->PlayerList)
            if (entry.ID >= 0 && entry.Team && *entry.Team == std::to_string(WinnerTeam.Get()))
                names += (names.empty() ? "" : ", ") + entry.Name.value_or("");
    return "team " + std::to_string(WinnerTeam.Get()) + " (" + names + ") " + ScoreLine();
}

KORVO_COMPONENT(DeathMatchGamePlay, Base<NetworkGameplayManager>(), Field("ScoreLimit", &DeathMatchGamePlay::ScoreLimit),
                Field("TimeLimit", &DeathMatchGamePlay::TimeLimit), Field("TeamsGrace", &DeathMatchGamePlay::TeamsGrace))
