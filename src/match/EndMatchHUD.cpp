#include "match/EndMatchHUD.h"

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/NetworkGameplayManager.h"
#include "match/PlayerManager.h"
#include "net/PlayersManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {

void SetLabel(const Ref<Component>& label, const std::string& text) {
    if (Component* c = label.Get()) c->world().SendMessage(c->gameObject(), "SetText", text);
}

}  // namespace

void EndMatchHUD::Fill() {
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    GameManager* game = Korvo::gameManager().Get();
    if (!rules || !rules->playersManager || !game) return;
    const PlayerData entry = rules->playersManager->GetPlayerData(game->PlayerNetID);
    PlayerNameText = entry.Name.value_or("");
    KillCountText = std::to_string(entry.Score);
    RankText = "#" + std::to_string(rules->EndgameRanked);
    Rank2Text = "#" + std::to_string(rules->EndgameRanked) + "/" + std::to_string(rules->PlayersAliveMax.Get());
    SetLabel(PlayerName, PlayerNameText);
    SetLabel(KillCount, KillCountText);
    SetLabel(Rank, RankText);
    SetLabel(Rank2, Rank2Text);
}

void EndMatchHUD::EnableSpectre(bool on) {
    if (PlayerManager* players = Korvo::playerManager().Get()) players->SpectreMode(on);
}

void EndMatchHUD::QutGame() {
    gameObject().SetActive(false);
    if (GameManager* game = Korvo::gameManager().Get()) game->QuitGame();
}

KORVO_COMPONENT(EndMatchHUD, Field("PlayerName", &EndMatchHUD::PlayerName), Field("KillCount", &EndMatchHUD::KillCount),
                Field("Rank", &EndMatchHUD::Rank), Field("Rank2", &EndMatchHUD::Rank2),
                Message("EnableSpectre", &EndMatchHUD::EnableSpectre), Message("QutGame", &EndMatchHUD::QutGame))
