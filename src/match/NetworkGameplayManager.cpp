/*
 * Runs the shared rules of a networked match: who is still in play, the rank or win shown to a
 * player, and whom a dead player watches. Two score messages drive the server side: one records
 * the death and may send the rank, the other names the killer. Update then moves each dead
 * player's viewpoint to a living participant, using the records these messages left. Results
 * travel to the clients as remote calls, which open the end page there. The server also sets the
 * camera view that clients copy.
 */
#include "match/NetworkGameplayManager.h"

#include <algorithm>

#include "characters/CharacterRequests.h"
#include "characters/DamageManager.h"
#include "characters/PlayerCharacter.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/HudLink.h"
#include "match/ScoreManager.h"
#include "net/PlayersManager.h"
#include "platform/device/AdvertisingService.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

// The view passes through a signed 32-bit value, and NetRead undoes the same steps, so the two
// must change together.
void NetWrite(NetWriter& w, GameView view) { w.WriteU32(static_cast<std::uint32_t>(static_cast<std::int32_t>(view))); }

void NetRead(NetReader& r, GameView& view, const NetLimits&, const char* field) {
    const auto raw = static_cast<std::int32_t>(r.ReadU32(field));
    if (r.Failed()) return;
    // Accepts the values from FPS to Both, so these must stay the lowest and highest views. A
    // rejected value fails the reader and leaves the view as it was.
    if (raw < static_cast<int>(GameView::FPS) || raw > static_cast<int>(GameView::Both)) {
        r.Fail("camera view " + std::to_string(raw) + " names no view (" + field + ")");
        return;
    }
    view = static_cast<GameView>(raw);
}

NetworkGameplayManager::NetworkGameplayManager() { SendInterval = 1.0f; }

void NetworkGameplayManager::Awake() {
    Korvo::NetworkGameplay().Set(this, this);
    if (GameManager* gm = Korvo::gameManager().Get()) {
        gm->IsBattleStart = false;
        gm->IsPlaying = true;
    }
    // References already set in the data win; the object's own components only fill the gaps.
    if (!playersManager) playersManager.Reset(GetComponent<PlayersManager>());
    if (!scoreManager) scoreManager.Reset(GetComponent<ScoreManager>());
    if (!chatLog) chatLog.Reset(gameObject().GetComponentByTypeName("ChatLog"));
}

void NetworkGameplayManager::Start() {
    HudLink::SetCountdownText("");
    HudLink::SetAliveText("");
    // Only the server writes the view: a client's own write would never be corrected while
    // the server's value stays the same.
    if (isServer())
        if (GameManager* gm = Korvo::gameManager().Get()) View = gm->GameViewType;
}

void NetworkGameplayManager::Update() {
    // Copied on every frame, so a client's local change of the view lasts only until the next
    // Update.
    if (isClient())
        if (GameManager* gm = Korvo::gameManager().Get()) gm->GameViewType = View.Get();
    // Sent on every frame, so a map that is opened or appears later is hidden as well.
    if (!MapEnabled) HudLink::HideMap();
    FollowSpectators();
}

// ============================================================================
// Participants, rank and win
// ============================================================================

std::vector<PlayerCharacter*> NetworkGameplayManager::Participants() const {
    return world().FindObjectsOfType<PlayerCharacter>(true);
}

// Gives the character of an object still in play, or null when it is being destroyed, has no
// character, is marked dead or has no hit points left. Counting and spectating share this one
// test.
DamageManager* NetworkGameplayManager::LivingParticipant(const GameObject& object) {
    if (object.IsBeingDestroyed()) return nullptr;
    PlayerCharacter* character = object.GetComponent<PlayerCharacter>();
    return character && character->IsAlive && character->HP.Get() > 0 ? character : nullptr;
}

int NetworkGameplayManager::CountLivingParticipants(std::int64_t exceptConnection) const {
    int count = 0;
    for (PlayerCharacter* character : Participants()) {
        DamageManager* dm = LivingParticipant(character->gameObject());
        if (!dm) continue;
        // With kNoConnection nobody is left out.
        if (exceptConnection != kNoConnection && dm->connectionToClient() == exceptConnection) continue;
        ++count;
    }
    return count;
}

void NetworkGameplayManager::PlayerKilled(std::int64_t target) {
    if (!isServer()) return;
    // The rank is the number of others alive plus one: with three others left, the victim is
    // fourth. Leaving out the victim's own connection makes this hold whether or not the victim
    // already reads as dead.
    SendTo(target, &NetworkGameplayManager::TargetPlayerKilled, CountLivingParticipants(target) + 1);
}

void NetworkGameplayManager::OnPlayerKilledMessage(const ScoreEvent& event) {
    // In this message ID is the connection of the dead player and OtherID the NetID of the
    // character that died. A negative ID has no connection to move, so it gets no record.
    if (isServer() && event.ID >= 0) {
        Spectator& s = spectators_[event.ID];
        s = Spectator{};
        s.victim = event.OtherID;
        // The place of death is where the search for the nearest survivor starts.
        for (PlayerCharacter* character : Participants())
            if (character->NetID.Get() == event.OtherID) s.at = character->transform().position();
        nextSpectatorCheck_ = 0;  // follow at once
    }
    if (RanksOnDeath()) PlayerKilled(event.ID);
}

void NetworkGameplayManager::OnUpdateScoreMessage(const ScoreEvent& event) {
    // Here ID is the killer's NetID, not a connection. Deaths without a killer and self-inflicted
    // ones name nobody to watch.
    if (!isServer() || event.ID < 0 || event.ID == event.OtherID) return;
    // The killer is noted only for a record that exists and follows nobody yet, so this message
    // has to come after the death message and before the next FollowSpectators. Later than that,
    // the nearest survivor has been chosen and stays.
    for (auto& [connection, s] : spectators_)
        if (s.victim == event.OtherID && !s.target) s.killer = static_cast<int>(event.ID);
}

// Runs at most four times a second on the server. Each record is dropped when its connection has
// closed or its player is back in play; otherwise it keeps its target until that one falls, and
// then gets a new one.
void NetworkGameplayManager::FollowSpectators() {
    if (!isServer() || spectators_.empty()) return;
    const double now = world().time();
    if (now < nextSpectatorCheck_) return;
    nextSpectatorCheck_ = now + 0.25;
    NetworkManager* session = NetworkManager::singleton();
    if (!session) return;
    const std::vector<ConnectionId> open = session->Connections();
    std::vector<PlayerCharacter*> participants;
    bool listed = false;
    for (auto it = spectators_.begin(); it != spectators_.end();) {
        const std::int64_t connection = it->first;
        Spectator& s = it->second;
        const auto id = static_cast<ConnectionId>(connection);
        if (std::find(open.begin(), open.end(), id) == open.end()) {
            it = spectators_.erase(it);
            continue;
        }
        GameObject* own = session->PlayerObjectOf(id);
        if (own && LivingParticipant(*own)) {  // back in play
            // The null viewpoint ends the spectating before the record goes.
            session->SetViewpoint(id, nullptr);
            it = spectators_.erase(it);
            continue;
        }
        GameObject* target = s.target.Get();
        if (!target || !LivingParticipant(*target)) {
            // The list is fetched at most once per pass, and only when some spectator needs a new
            // target.
            if (!listed) participants = Participants(), listed = true;
            GameObject* next = nullptr;
            float best = 0.0f;
            for (PlayerCharacter* character : participants) {
                DamageManager* living = LivingParticipant(character->gameObject());
                if (!living || living->connectionToClient() == connection) continue;
                // A living killer ends the search at once; otherwise the survivor nearest to the
                // last known place is taken.
                if (s.killer >= 0 && character->NetID.Get() == s.killer) {
                    next = &character->gameObject();
                    break;
                }
                const float d = Math::Distance(character->transform().position(), s.at);
                if (!next || d < best) next = &character->gameObject(), best = d;
            }
            // The killer is preferred for one choice only; after that distance decides.
            s.killer = -1;
            s.target.Reset(next);
            // None left: the last place followed stays the viewpoint (the session keeps it).
            if (next) session->SetViewpoint(id, next);
            target = next;
        }
        // Keeps the last place of the target, so that when it dies the next search starts there
        // and not at the spectator's own death.
        if (target) s.at = target->transform().position();
        ++it;
    }
}

void NetworkGameplayManager::PlayerWin(std::int64_t target) {
    if (!isServer()) return;
    SendTo(target, &NetworkGameplayManager::TargetPlayerWin);
}

void NetworkGameplayManager::Broadcast(const std::string& text, float sec) {
    if (!isServer()) return;
    Send(&NetworkGameplayManager::RpcBroadcastText, text, sec);
}

void NetworkGameplayManager::GameOver(bool isWin) {
    HudLink::OpenPanelByName(isWin ? "Win" : "Lose");
    AdvertisingService& ads = AdvertisingService::Of(world());
    ads.ShowInterstitial();
    ads.ShowBanner();
}

void NetworkGameplayManager::TargetPlayerKilled(int currentRank) {
    // A winner who dies afterwards (the zone, a late shot) keeps its win on screen.
    if (hasWon_) return;
    Log::Info("*** You got kill at rank " + std::to_string(currentRank));
    EndgameRanked = currentRank;
    GameOver(false);
}

void NetworkGameplayManager::TargetPlayerWin() {
    // Set on the winner's own peer, where it makes TargetPlayerKilled ignore a death that arrives
    // later. A win that arrives after a death still replaces the rank with 1.
    hasWon_ = true;
    EndgameRanked = 1;
    GameOver(true);
}

void NetworkGameplayManager::RpcBroadcastText(std::string text, float sec) { HudLink::ShowBanner(text, sec); }

bool NetworkGameplayManager::OffersTeam(std::uint8_t team) const {
    // Team 0 is always on offer, even when Teams is empty.
    return team == 0 || std::find(Teams.begin(), Teams.end(), team) != Teams.end();
}

// The messages bind to the On... handlers, not to the PlayerKilled method, which takes a
// connection and only sends the rank.
KORVO_COMPONENT(NetworkGameplayManager, Base<NetworkBehaviour>(),
                Field("playersManager", &NetworkGameplayManager::playersManager),
                Field("scoreManager", &NetworkGameplayManager::scoreManager),
                Field("environment", &NetworkGameplayManager::environment),
                Field("chatLog", &NetworkGameplayManager::chatLog),
                Field("MapEnabled", &NetworkGameplayManager::MapEnabled),
                Field("Teams", &NetworkGameplayManager::Teams),
                Field("RespawnAllowed", &NetworkGameplayManager::RespawnAllowed),
                Field("RespawnDelay", &NetworkGameplayManager::RespawnDelay),
                Message("PlayerKilled", &NetworkGameplayManager::OnPlayerKilledMessage),
                Message("UpdateScore", &NetworkGameplayManager::OnUpdateScoreMessage))
KORVO_NETWORK(NetworkGameplayManager,
              NetTarget(&NetworkGameplayManager::TargetPlayerKilled, "TargetPlayerKilled"),
              NetTarget(&NetworkGameplayManager::TargetPlayerWin, "TargetPlayerWin"),
              NetBroadcast(&NetworkGameplayManager::RpcBroadcastText, "RpcBroadcastText"))
