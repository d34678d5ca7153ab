/*
 * Turns kill reports into registry totals on the server and into badges and kill feeds on the
 * clients. A report has its opponent names resolved to ids, passes through UpdateScore to the
 * command, which changes the registry and then broadcasts ids and a total; each receiver builds
 * its own display text from them. The registry is fetched through the current match rules at each
 * use, so without rules nothing is counted or shown.
 */
#include "match/ScoreManager.h"

#include "characters/CharacterRequests.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayersManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

PlayersManager* Registry() {
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    return rules ? rules->playersManager.Get() : nullptr;
}

}  // namespace

void ScoreManager::Start() {
    if (!guiBadgeManager) FindBadgeManager();
}

// A badge list already given (and still alive) is kept; only a missing one is looked up.
void ScoreManager::FindBadgeManager() {
    // The type is found by name and may be unknown, in which case kills simply show no badge.
    const ComponentType* type = ComponentTypes::Find("GUIKillBadgeManager");
    if (!type) return;
    auto found = world().FindComponentsOfType(*type);
    if (!found.empty()) guiBadgeManager.Reset(found.front());
}

void ScoreManager::UpdateScore(int killer, int victim, int score) {
    if (!isServer()) return;
    Send(&ScoreManager::CmdScoreUpdate, killer, victim, score);
}

void ScoreManager::CmdScoreUpdate(int killer, int victim, int score) {
    // Both counters are written before the total is read, so the broadcast includes this kill: a
    // killer at 200 who earns 100 is announced with 300. If killer and victim are the same id,
    // only the death is added and the total stays as it was.
    if (victim != -1) AddDead(1, victim);
    if (killer != -1 && killer != victim) AddScore(score, killer);
    PlayersManager* registry = Registry();
    const int total = registry ? registry->GetPlayerData(killer).Score : 0;
    Send(&ScoreManager::RpcScoreReceived, killer, victim, total);
}

void ScoreManager::AddScore(int score, int id) {
    if (isServer()) UpdatePlayerScore(id, score, 0);
}

void ScoreManager::AddDead(int dead, int id) {
    if (isServer()) UpdatePlayerScore(id, 0, dead);
}

void ScoreManager::UpdatePlayerScore(int id, int score, int dead) {
    if (!isServer()) return;
    PlayersManager* registry = Registry();
    if (!registry) return;
    for (PlayerData& entry : registry->PlayerList) {
        // Only the first entry with this id is changed; an id that is not listed changes nothing.
        if (entry.ID != id) continue;
        entry.Score += score;
        entry.Dead += dead;
        // Entries are edited in place, so the rewrite has to follow the edit. A kill between two
        // listed players passes here twice, once for the victim and once for the killer.
        registry->rewritePlayersData();
        return;
    }
}

void ScoreManager::OnUpdateScoreMessage(const ScoreEvent& event) {
    int killer = static_cast<int>(event.ID), victim = event.OtherID;
    // A listed opponent is credited under its registry id; an unlisted one stays -1.
    if (PlayersManager* registry = Registry(); registry && isServer()) {
        // Names are consulted only where the id is -1, so a real player id is never replaced.
        if (killer == -1 && !event.KillerName.empty()) killer = registry->FindOpponent(event.KillerName);
        if (victim == -1 && !event.VictimName.empty()) victim = registry->FindOpponent(event.VictimName);
    }
    UpdateScore(killer, victim, event.Amount);
}
// Amount means points in this message and a number of deaths in the next.
void ScoreManager::OnAddScoreMessage(const ScoreEvent& event) { AddScore(event.Amount, static_cast<int>(event.ID)); }
void ScoreManager::OnAddDeadMessage(const ScoreEvent& event) { AddDead(event.Amount, static_cast<int>(event.ID)); }

void ScoreManager::RpcScoreReceived(int killer, int victim, int score) {
    // Only ids and the total are sent; the kill type is looked up on the receiving machine, in its
    // own language.
    ShowKill(killer, victim, Localization::Get(IsOwnDeath(killer, victim) ? "died" : "kill"), score);
}

// Two unlisted opponents are both -1, and the first test keeps that from counting as a death by
// one's own hand.
bool ScoreManager::IsOwnDeath(int killer, int victim) { return killer != -1 && killer == victim; }

void ScoreManager::AddKillText(int killer, int victim, const std::string& killtype, int killerscore) {
    ShowKill(killer, victim, killtype, killerscore);
}

HudLink::Kill ScoreManager::DescribeKill(int killer, int victim, const std::string& killtype, int killerscore) {
    PlayersManager* registry = Registry();
    // For any id but -1 this dereferences the registry, so it must not be called before the null
    // check below.
    auto nameOf = [&](int id) -> std::optional<std::string> {
        std::optional<std::string> name = id == -1 ? std::optional<std::string>(Localization::Get("enemy"))
                                                   : registry->GetPlayerData(id).Name;
        if (name && name->empty()) name = "N/A";
        return name;
    };
    HudLink::Kill kill;
    kill.KillType = killtype;
    kill.KillerScore = killerscore;
    if (!registry) return kill;
    if (!IsOwnDeath(killer, victim)) kill.Killer = nameOf(killer);
    kill.Victim = nameOf(victim);
    return kill;
}

void ScoreManager::ShowKill(int killer, int victim, const std::string& killtype, int killerscore) {
    // The badge list may appear after Start, so a missing one is searched for again with each
    // kill.
    if (!guiBadgeManager) FindBadgeManager();
    if (!Registry()) return;
    const HudLink::Kill kill = DescribeKill(killer, victim, killtype, killerscore);
    // The badge goes to every client that has a list, while the feed below is limited to the
    // killer's machine.
    if (guiBadgeManager) HudLink::PushKillText(&guiBadgeManager->gameObject(), kill);
    GameManager* gm = Korvo::gameManager().Get();
    // A kill without a killing player (the zone, an opponent) pops no kill feed, even on a
    // machine that does not know its own id yet (-1); nor does a death by one's own hand.
    if (gm && killer != -1 && !IsOwnDeath(killer, victim) && gm->PlayerNetID == killer) HudLink::ShowKillFeed(kill);
}

KORVO_COMPONENT(ScoreManager, Base<NetworkBehaviour>(), Message("UpdateScore", &ScoreManager::OnUpdateScoreMessage),
                Message("AddScore", &ScoreManager::OnAddScoreMessage), Message("AddDead", &ScoreManager::OnAddDeadMessage))
KORVO_NETWORK(ScoreManager, NetCommand(&ScoreManager::CmdScoreUpdate, "CmdScoreUpdate", Accept::ServerOnly),
              NetBroadcast(&ScoreManager::RpcScoreReceived, "RpcScoreReceived"))
