/*
 * Rebuilds the lobby's player text from the scene's PlayerLobby objects on each frame, so that
 * joins, renames and ready changes need no notification of their own.
 */
#include "ui/LobbyPlayerList.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/Localization.h"
#include "net/PlayerLobby.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiText.h"
#include "ui/ChatLog.h"

void LobbyPlayerList::Update() {
    std::vector<PlayerLobby*> players = world().FindObjectsOfType<PlayerLobby>();
    // Players that share a slot number keep the order the search returned them in, because the
    // sort is stable.
    std::stable_sort(players.begin(), players.end(),
                     [](const PlayerLobby* a, const PlayerLobby* b) { return a->slot.Get() < b->slot.Get(); });
    std::string text;
    for (const PlayerLobby* p : players) {
        const std::string name = p->playerName.Get().empty() ? Localization::Get("MainMenuGuest") : p->playerName.Get();
        const bool ready = p->readyToBegin.Get();
        // The line break goes in front of each entry but the first, so two players give one break
        // and the text never ends with an empty line.
        text += (text.empty() ? "" : "\n") + ChatLog::DisplayLine(name) + "    <color=" + (ready ? "#7fd67f>" : "#9fb0c8>") +
                Localization::Get(ready ? "LobbyStatusReady" : "LobbyStatusWaiting") + "</color>";
    }
    if (UiText* label = Text.Get()) label->SetText(text);
    if (GameObject* empty = Empty.Get()) empty->SetActive(players.empty());
}

KORVO_COMPONENT(LobbyPlayerList, Field("Text", &LobbyPlayerList::Text), Field("Empty", &LobbyPlayerList::Empty))
