/*
 * Hosts a battle royale of bots without a player and prints its course to standard output.
 * StartBotMatch sets up the dedicated server and places the report beside it; from then on Update
 * compares the match with what was already printed and writes a line for each change. The
 * participants_ list is the shared memory of the watchers: its aboard, jumped and dead flags make
 * each event print once. The run ends in Summarise or with Failed set, and in both cases the world
 * is asked to quit.
 */
#include "match/HeadlessMatchReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "characters/AttackScope.h"
#include "characters/PlayerCharacter.h"
#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "match/Airplane.h"
#include "match/BattleRoyaleGamePlay.h"
#include "net/DedicatedManager.h"
#include "net/GameNetwork.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"
#include "vehicles/CharacterDriver.h"

namespace {

// Seconds on a steady clock with an arbitrary origin, so only the difference between two readings
// means anything. It does not follow simulated time, which here runs faster.
double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Whole(double value) { return std::to_string(std::lround(value)); }

// Null while no match rules exist or when they are of another mode. Update checks this before it
// calls the watchers, which therefore dereference the result directly.
BattleRoyaleGamePlay* Rules() { return dynamic_cast<BattleRoyaleGamePlay*>(Korvo::NetworkGameplay().Get()); }

bool InDropPlane(PlayerCharacter& character) {
    auto* driver = character.gameObject().GetComponent<CharacterDriver>();
    auto* plane = driver ? dynamic_cast<Airplane*>(driver->CurrentVehicle.Get()) : nullptr;
    // Supply planes are the same class, so DropSupply has to be ruled out.
    return plane && !plane->DropSupply;
}

}  // namespace

// ============================================================================
// Hosting
// ============================================================================

HeadlessMatchReport* HeadlessMatchReport::StartBotMatch(World& world, const std::string& level, int bots,
                                                        const std::string& rules) {
    // Everything that can be refused is checked before the network settings are touched, so a null
    // result leaves the session as it was.
    GameNetwork* network = world.FindObjectOfType<GameNetwork>();
    LevelManager* levels = Korvo::levelManager().Get();
    if (!network || !levels) {
        std::fprintf(stderr, "korvo: the first scene has no session manager or level table\n");
        return nullptr;
    }
    int levelIndex = -1;
    for (size_t i = 0; i < levels->LevelPresets.size(); ++i)
        if (levels->LevelPresets[i].SceneName == level) levelIndex = static_cast<int>(i);
    if (levelIndex < 0) {
        std::fprintf(stderr, "korvo: no level \"%s\" in the level table\n", level.c_str());
        return nullptr;
    }
    if (!rules.empty() && !world.Templates().Get(rules)) {
        std::fprintf(stderr, "korvo: no match-rules template \"%s\"\n", rules.c_str());
        return nullptr;
    }
    // Nobody joins this match: loopback, any free port.
    network->networkPort = 0;
    network->bindAddress = "127.0.0.1";
    network->IsDedicatedServer = true;

    GameObject* holder = world.CreateObject("HeadlessMatch");
    // The holder has to outlive the first scene, because the report follows the match into the
    // level that is loaded next.
    world.DontDestroyOnLoad(holder);
    // Kept inactive while it is assembled and switched on at the end, so that the host and the
    // report do not start before their fields are set.
    holder->SetActive(false);
    auto* dedicated = holder->AddComponent<DedicatedManager>();
    dedicated->ServerName = "Korvo headless match";
    dedicated->SceneStartIndex = levelIndex;
    dedicated->MinimumPlayer = 0;
    dedicated->BotNumber = bots;
    dedicated->AutoRestart = false;
    if (!rules.empty()) {
        dedicated->MatchRules.name = rules;
        // The chosen rules must be among the spawnable templates; the test avoids listing them
        // twice.
        if (std::none_of(network->spawnPrefabs.begin(), network->spawnPrefabs.end(),
                         [&](const TemplateRef& t) { return t.name == rules; }))
            network->spawnPrefabs.push_back(dedicated->MatchRules);
    }
    auto* report = holder->AddComponent<HeadlessMatchReport>();
    report->Level = level;
    holder->SetActive(true);
    return report;
}

// ============================================================================
// Watching
// ============================================================================

void HeadlessMatchReport::Start() {
    startedAt_ = world().time();
    wallStart_ = WallSeconds();
    const DedicatedManager* host = GetComponent<DedicatedManager>();
    Say("match: a battle royale on " + Level + ", " + std::to_string(host ? host->BotNumber : 0) +
        " bots and no player, simulated unpaced (faster than real time)");
}

void HeadlessMatchReport::Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed line by line, so that progress shows at once even when the output goes to a pipe or
    // a file, where it would otherwise be buffered.
    std::fflush(stdout);
}

// Finds the entry of a character or adds one. The name is copied, so later lines can still use it
// after the character is gone. The returned reference points into a vector, and a later call that
// adds an entry can invalidate it.
HeadlessMatchReport::Participant& HeadlessMatchReport::Track(PlayerCharacter& character) {
    for (Participant& p : participants_)
        if (p.character.Get() == &character) return p;
    Participant p;
    p.character.Reset(&character);
    p.name = character.UserName.Get().empty() ? character.gameObject().name() : character.UserName.Get();
    participants_.push_back(std::move(p));
    return participants_.back();
}

void HeadlessMatchReport::Update() {
    if (Finished || Failed) return;
    BattleRoyaleGamePlay* rules = Rules();
    if (!rules || !rules->isServer()) {
        // The level has to load before its rules exist, so their absence counts as a failure only
        // after 60 s of world time.
        if (world().time() > startedAt_ + 60.0) {
            Failed = true;
            Say("match: no battle royale started within 60 s");
            world().RequestQuit();
        }
        return;
    }
    // Runs before the watchers, so that newcomers are already listed when those aboard and those
    // alive are counted.
    for (PlayerCharacter* character : rules->Participants()) Track(*character);
    WatchCountdown();
    WatchPlane();
    WatchZone();
    WatchKills();
    // Tested after WatchKills, so the deaths of the final frame are already in the counts and the
    // winner is known from the dead flags.
    if (rules->IsBattleEnded) {
        Summarise();
        world().RequestQuit();
    } else if (world().time() > startedAt_ + GiveUpAfter) {
        Failed = true;
        Say("match: no winner after " + Whole(GiveUpAfter) + " s");
        world().RequestQuit();
    }
}

void HeadlessMatchReport::WatchCountdown() {
    BattleRoyaleGamePlay& rules = *Rules();
    if (rules.IsBattleStart) return;
    const std::uint32_t left = rules.CountdownToPlaneSync.Get();
    // The synchronized value stays the same for many frames, so a line is printed only when it
    // changes, and none for 0.
    if (left == 0 || left == countdownShown_) return;
    countdownShown_ = left;
    Say("countdown: " + std::to_string(left) + " s to the plane");
}

void HeadlessMatchReport::WatchPlane() {
    BattleRoyaleGamePlay& rules = *Rules();
    if (!rules.IsBattleStart) return;
    // The first frame in which the battle is seen as started serves as the launch time; the
    // duration in the summary is measured from it.
    if (!launched_) {
        launched_ = true;
        launchedAt_ = world().time();
    }
    for (Airplane* plane : world().FindObjectsOfType<Airplane>()) {
        // planes_ remembers the planes already announced, since the search finds the same ones
        // again every frame.
        if (std::any_of(planes_.begin(), planes_.end(), [&](const Ref<Airplane>& p) { return p.Get() == plane; })) continue;
        planes_.emplace_back(plane);
        const Vector3 at = plane->transform().position();
        const std::string from = " from (" + Whole(at.x) + ", " + Whole(at.z) + ")";
        if (plane->DropSupply) {
            Say("plane: a supply plane took off" + from + " to drop a crate near (" + Whole(plane->dropPos.x) + ", " +
                Whole(plane->dropPos.z) + ")");
            continue;
        }
        int aboard = 0;
        for (Participant& p : participants_) {
            PlayerCharacter* character = p.character.Get();
            // Whoever sits in the drop plane when it is first seen counts as aboard; the others
            // are reported as starting on the ground and never get a jump line.
            p.aboard = character && InDropPlane(*character);
            aboard += p.aboard ? 1 : 0;
        }
        Say("plane: the drop plane took off" + from + " with " + std::to_string(aboard) + " aboard; " +
            std::to_string(static_cast<int>(participants_.size()) - aboard) + " start on the ground");
    }
    // Counted before any jump is printed, so the lines of one frame agree: if two of ten leave
    // together, both say that 8 are still aboard.
    int aboard = 0;
    for (const Participant& p : participants_) {
        PlayerCharacter* character = p.character.Get();
        aboard += p.aboard && !p.jumped && character && InDropPlane(*character) ? 1 : 0;
    }
    for (Participant& p : participants_) {
        PlayerCharacter* character = p.character.Get();
        // A passenger whose character no longer exists is treated as having left the plane too.
        if (!p.aboard || p.jumped || (character && InDropPlane(*character))) continue;
        p.jumped = true;
        Say("plane: " + p.name + " jumped (" + std::to_string(aboard) + " still aboard)");
    }
}

void HeadlessMatchReport::WatchZone() {
    BattleRoyaleGamePlay& rules = *Rules();
    if (!rules.IsBattleStart || rules.currentArea == areaShown_) return;
    const int index = rules.currentArea;
    // An index outside the schedule is ignored and not remembered, so the area is still reported
    // once the index becomes valid.
    if (index < 0 || index >= static_cast<int>(rules.DeadAreas.size())) return;
    areaShown_ = index;
    const DeadArea& area = rules.DeadAreas[static_cast<size_t>(index)];
    const Vector3 centre = rules.CentreArea.Get();
    const std::string where = " around (" + Whole(centre.x) + ", " + Whole(centre.z) + ")";
    // Numbered from 1 for the reader: index 0 of 8 entries prints as "1 of 8".
    const std::string of = std::to_string(index + 1) + " of " + std::to_string(rules.DeadAreas.size());
    if (index == 0)
        Say("zone: area " + of + ": safe circle of radius " + Whole(area.Radius) + " m" + where + " for " +
            Whole(area.Time) + " s; " + std::to_string(area.Damage) + " damage a second outside");
    else
        Say("zone: area " + of + ": shrinks to radius " + Whole(area.Radius) + " m" + where + " in " + Whole(area.Time) +
            " s, over " + Whole(area.EscapeTime) + " s; " + std::to_string(area.Damage) + " damage a second outside");
}

void HeadlessMatchReport::WatchKills() {
    for (Participant& p : participants_) {
        if (p.dead) continue;
        PlayerCharacter* character = p.character.Get();
        // Death is read from the state of the character, and a character that has vanished counts
        // as dead. The flag set below is never cleared, so each participant dies at most once in
        // the report.
        if (character && character->IsAlive && character->HP.Get() > 0) continue;
        p.dead = true;
        ++totalKills_;
        std::string killer = character ? character->KilledBy : std::string();
        const std::string weapon = character ? character->KilledWith : std::string();
        // The zone is told apart first; otherwise its marker would land in kills_ and appear among
        // the top killers. An empty killer or the victim's own name counts as "other".
        if (killer == AttackScope::kZone) {
            killer = "the zone";
            ++zoneKills_;
        } else if (killer.empty() || killer == p.name) {
            killer = killer.empty() ? "unknown" : "own hand";
            ++otherKills_;
        } else {
            ++kills_[killer];
        }
        // The victim is already marked, so it is left out. Others who die in the same frame are
        // still counted until their turn: if two of three fall together, the lines say 2 alive,
        // then 1.
        const long alive = std::count_if(participants_.begin(), participants_.end(), [](const Participant& q) { return !q.dead; });
        Say("kill: " + killer + " killed " + p.name + (weapon.empty() ? "" : " with " + weapon) + "; " +
            std::to_string(alive) + " alive");
    }
}

void HeadlessMatchReport::Summarise() {
    Finished = true;
    // Relies on WatchKills having marked the dead in this frame. If everyone is dead, the loop
    // assigns nothing.
    for (const Participant& p : participants_)
        if (!p.dead) Winner = p.name;
    Say("winner: " + (Winner.empty() ? std::string("none (nobody survived)") : Winner));
    // Copied into a vector because the tally is keyed by name and has to be ordered by count. The
    // stable sort keeps killers with equal counts in the order in which kills_ lists them.
    std::vector<std::pair<std::string, int>> top(kills_.begin(), kills_.end());
    std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string leaders;
    for (size_t i = 0; i < top.size() && i < 3; ++i)
        leaders += (i ? ", " : "") + top[i].first + " " + std::to_string(top[i].second);
    const double now = world().time();
    // Deaths by fire are what remains of the total: 20 deaths with 3 to the zone and 2 other give
    // 15, the same as the sum of the counts in kills_.
    Say("summary: " + std::to_string(participants_.size()) + " in the match, duration " + Whole(now - launchedAt_) +
        " s from the plane (" + Whole(now - startedAt_) + " s in all, " + Whole(WallSeconds() - wallStart_) +
        " s of wall time); " + std::to_string(totalKills_) + " deaths: " +
        std::to_string(totalKills_ - zoneKills_ - otherKills_) + " by fire, " + std::to_string(zoneKills_) +
        " to the zone, " + std::to_string(otherKills_) + " other");
    Say("summary: top killers: " + (leaders.empty() ? std::string("none") : leaders));
}

KORVO_COMPONENT(HeadlessMatchReport, Field("GiveUpAfter", &HeadlessMatchReport::GiveUpAfter))
