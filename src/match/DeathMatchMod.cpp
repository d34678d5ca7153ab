/*
 * Lets the local player pick a side while they have no living character. Update looks for the
 * local connector and then holds its AutoSpawn off every frame, while OnGUI draws the buttons and
 * passes a press to ChooseTeam. That asks through the connector, or through the player manager
 * while no connector is known. NeedsTeamChoice governs both the buttons and the freeing of the
 * pointer needed to click them.
 */
#include "match/DeathMatchMod.h"

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "match/PlayerManager.h"
#include "net/PlayerConnector.h"
#include "platform/gui/Gui.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void DeathMatchMod::Awake() {
    if (PlayerManager* players = Korvo::playerManager().Get()) {
        players->SavePlayer = false;
        players->AutoRespawn = false;
    }
}

bool DeathMatchMod::NeedsTeamChoice() const {
    PlayerManager* players = Korvo::playerManager().Get();
    if (!players) return false;
    CharacterSystem* character = players->PlayingCharacter.Get();
    return !character || character->HP.Get() == 0;
}

void DeathMatchMod::Update() {
    if (!Korvo::playerManager()) return;
    if (NeedsTeamChoice()) Input::SetPointerLocked(false);
    if (!playerConnector) {
        for (PlayerConnector* c : world().FindObjectsOfType<PlayerConnector>())
            if (c->isLocalPlayer()) playerConnector.Reset(c);
    } else {
        playerConnector->AutoSpawn = false;
    }
}

// On a 1920 x 1080 screen the group starts at (560, 340), so the buttons start at x 610 and 1010,
// each 300 wide with a gap of 100.
GuiRect DeathMatchMod::TeamButton(int team, int screenWidth, int screenHeight) {
    const float x = static_cast<float>(screenWidth / 2 - 400);
    const float y = static_cast<float>(screenHeight / 2 - 200);
    return GuiRect{x + (team == 1 ? 50.0f : 450.0f), y, 300.0f, 400.0f};
}

void DeathMatchMod::ChooseTeam(std::uint8_t team) {
    const int spawner = team == 1 ? 0 : 1;
    if (PlayerConnector* connector = playerConnector.Get()) connector->RequestSpawnWithTeam(team, spawner);
    else if (PlayerManager* players = Korvo::playerManager().Get()) players->Respawn(team, spawner);
}

void DeathMatchMod::OnGUI() {
    if (!NeedsTeamChoice()) return;
    const ScreenInfo& screen = world().screen();
    if (Gui::Button(TeamButton(1, screen.width, screen.height), "TeamA")) ChooseTeam(1);
    if (Gui::Button(TeamButton(2, screen.width, screen.height), "TeamB")) ChooseTeam(2);
}

KORVO_COMPONENT(DeathMatchMod, Field("TeamA", &DeathMatchMod::TeamA), Field("TeamB", &DeathMatchMod::TeamB))
