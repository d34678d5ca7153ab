/*
 * Fills the end-of-match panel from the player registry and the match rules. OnEnable fills it at
 * once and Update repeats that at intervals, so late results replace the first texts. Fill builds
 * the strings first and then pushes them to the labels, so they are right even where no label
 * exists.
 */
#include "match/EndMatchHUD.h"

#include "control/ControlsOverlay.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/NetworkGameplayManager.h"
#include "match/PlayerManager.h"
#include "net/PlayersManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiText.h"

namespace {

void SetLabel(const Ref<Component>& label, const std::string& text) {
    Component* c = label.Get();
    if (!c) return;
    UiText* ui = dynamic_cast<UiText*>(c);
    // The reference may point at another component of the control, so its object is searched for a
    // UiText before falling back to the message.
    if (!ui) ui = c->GetComponent<UiText>();
    if (ui) ui->SetText(text);
    else c->world().SendMessage(c->gameObject(), "SetText", text);
}

}  // namespace

void EndMatchHUD::Fill() {
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    GameManager* game = Korvo::gameManager().Get();
    if (!rules || !rules->playersManager || !game) return;
    const PlayerData entry = rules->playersManager->GetPlayerData(game->PlayerNetID);
    PlayerNameText = entry.Name.value_or("");
    KillCountText = std::to_string(entry.Score);
    // A rank of 0 or less means not known yet. Rank 3 with 20 at the start gives "#3" and "#3/20".
    const bool ranked = rules->EndgameRanked > 0;
    RankText = ranked ? "#" + std::to_string(rules->EndgameRanked) : kUnknownRank;
    Rank2Text = RankText + "/" + std::to_string(rules->PlayersAliveMax.Get());
    SetLabel(PlayerName, PlayerNameText);
    SetLabel(KillCount, KillCountText);
    SetLabel(Rank, RankText);
    SetLabel(Rank2, Rank2Text);
}

void EndMatchHUD::OnEnable() {
    // The end of the match is shown on its own, without the first start's overlay.
    if (ControlsOverlay* overlay = world().FindObjectOfType<ControlsOverlay>(); overlay && overlay->IsShown()) overlay->Dismiss();
    Fill();
    nextRefresh_ = world().time() + RefreshInterval;
}

void EndMatchHUD::Update() {
    if (world().time() < nextRefresh_) return;
    // Counted from now rather than from the missed time, so a long frame causes one refresh and
    // not a burst.
    nextRefresh_ = world().time() + RefreshInterval;
    Fill();
}

void EndMatchHUD::EnableSpectre(bool on) {
    if (PlayerManager* players = Korvo::playerManager().Get()) players->SpectreMode(on);
}

void EndMatchHUD::QutGame() {
    gameObject().SetActive(false);
    if (GameManager* game = Korvo::gameManager().Get()) game->QuitGame();
    // With an empty MenuScene the session still ends, but no scene is loaded.
    if (!MenuScene.empty()) world().LoadScene(MenuScene);
}

KORVO_COMPONENT(EndMatchHUD, Field("PlayerName", &EndMatchHUD::PlayerName), Field("KillCount", &EndMatchHUD::KillCount),
                Field("Rank", &EndMatchHUD::Rank), Field("Rank2", &EndMatchHUD::Rank2),
                Field("RefreshInterval", &EndMatchHUD::RefreshInterval), Field("MenuScene", &EndMatchHUD::MenuScene),
                Message("EnableSpectre", &EndMatchHUD::EnableSpectre), Message("QutGame", &EndMatchHUD::QutGame))
