/*
 * Shows one player's entry as a scoreboard row. Start switches the labels off, and Update writes
 * each text before enabling its label, so a label comes back on with the row's own data in it.
 * Player has to be filled in by whoever creates the row.
 */
#include "ui/GUIScoreBar.h"

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/ui/UiText.h"

void GUIScoreBar::Start() {
    for (UiText* label : {Name.Get(), Kills.Get(), Deads.Get()})
        if (label) label->SetEnabled(false);
}

void GUIScoreBar::Update() {
    if (UiText* label = Name.Get()) {
        label->SetText(Player.Name.value_or(""));
        label->SetEnabled(true);
    }
    if (UiText* label = Kills.Get()) {
        label->SetText(std::to_string(Player.Score));
        label->SetEnabled(true);
    }
    if (UiText* label = Deads.Get()) {
        label->SetText(std::to_string(Player.Dead));
        label->SetEnabled(true);
    }
    if (GameObject* mark = Highlight.Get()) {
        const GameManager* game = Korvo::gameManager().Get();
        // Without a game manager no row counts as the local player's.
        const bool mine = game && game->PlayerNetID == Player.ID;
        // Set only on a difference, so the mark is not switched again each frame.
        if (mark->activeSelf() != mine) mark->SetActive(mine);
    }
}

KORVO_COMPONENT(GUIScoreBar, Field("Name", &GUIScoreBar::Name), Field("Kills", &GUIScoreBar::Kills),
                Field("Deads", &GUIScoreBar::Deads), Field("Highlight", &GUIScoreBar::Highlight))
