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
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void NetWrite(NetWriter& w, GameView view) { w.WriteU32(static_cast<std::uint32_t>(static_cast<std::int32_t>(view))); }

void NetRead(NetReader& r, GameView& view, const NetLimits&, const char* field) {
    const auto raw = static_cast<std::int32_t>(r.ReadU32(field));
    if (r.Failed()) return;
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
    if (isClient())
        if (GameManager* gm = Korvo::gameManager().Get()) gm->GameViewType = View.Get();
    if (!MapEnabled) HudLink::HideMap();
}

// ============================================================================
// Participants, rank and win
// ============================================================================

std::vector<PlayerCharacter*> NetworkGameplayManager::Participants() const {
    return world().FindObjectsOfType<PlayerCharacter>(true);
}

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
        if (exceptConnection != kNoConnection && dm->connectionToClient() == exceptConnection) continue;
        ++count;
    }
    return count;
}

void NetworkGameplayManager::PlayerKilled(std::int64_t target) {
    if (!isServer()) return;
    SendTo(target, &NetworkGameplayManager::TargetPlayerKilled, CountLivingParticipants(target) + 1);
}

void NetworkGameplayManager::OnPlayerKilledMessage(const ScoreEvent& event) { PlayerKilled(event.ID); }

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
    hasWon_ = true;
    EndgameRanked = 1;
    GameOver(true);
}

void NetworkGameplayManager::RpcBroadcastText(std::string text, float sec) { HudLink::ShowBanner(text, sec); }

bool NetworkGameplayManager::OffersTeam(std::uint8_t team) const {
    return team == 0 || std::find(Teams.begin(), Teams.end(), team) != Teams.end();
}

KORVO_COMPONENT(NetworkGameplayManager, Base<NetworkBehaviour>(),
                Field("playersManager", &NetworkGameplayManager::playersManager),
                Field("scoreManager", &NetworkGameplayManager::scoreManager),
                Field("environment", &NetworkGameplayManager::environment),
                Field("chatLog", &NetworkGameplayManager::chatLog),
                Field("MapEnabled", &NetworkGameplayManager::MapEnabled),
                Field("Teams", &NetworkGameplayManager::Teams),
                Field("RespawnAllowed", &NetworkGameplayManager::RespawnAllowed),
                Field("RespawnDelay", &NetworkGameplayManager::RespawnDelay),
                Message("PlayerKilled", &NetworkGameplayManager::OnPlayerKilledMessage))
KORVO_NETWORK(NetworkGameplayManager,
              NetTarget(&NetworkGameplayManager::TargetPlayerKilled, "TargetPlayerKilled"),
              NetTarget(&NetworkGameplayManager::TargetPlayerWin, "TargetPlayerWin"),
              NetBroadcast(&NetworkGameplayManager::RpcBroadcastText, "RpcBroadcastText"))
