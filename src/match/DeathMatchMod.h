#pragma once
// The death-match part of a team level's scene (not networked). It turns off saving and
// automatic respawn for the match, keeps the player connector from asking for a character
// by itself, and while the local player has no living character shows two team buttons;
// choosing one spawns (or respawns) the player for that team: team 1 at spawn point 0,
// team 2 at spawn point 1. The server decides whether the team and the respawn are allowed
// (the match rules' Teams, RespawnAllowed and RespawnDelay).

#include <cstdint>

#include "platform/assets/PictureRef.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class PlayerConnector;
struct GuiRect;

class DeathMatchMod : public Component {
public:
    PictureRef TeamA, TeamB;  // faces of the team buttons
    Ref<PlayerConnector> playerConnector;

    // The two button rectangles on a screen of this size (the 800 x 400 group centred).
    static GuiRect TeamButton(int team, int screenWidth, int screenHeight);
    // What a team button does: a new character through the connector, else a respawn.
    void ChooseTeam(std::uint8_t team);

protected:
    void Awake() override;
    void Update() override;
    void OnGUI() override;

private:
    bool NeedsTeamChoice() const;
};
