#pragma once
// Playing a level alone: hosts a session for this device only (no port of its own to the
// outside: any free port, one connection, the host's own), and once the host's client is
// ready puts the local player into a character at the first spawn point of the level, with
// the kit in its inventory and the first weapon of it in the hands. The character is the
// local player's own (network id 0, the host's connection), so the input front ends find it
// until a player manager says otherwise. The level's own cameras are switched off, since
// the character's view takes over. Its work done, the component removes its object.
//
// StartIn "plane" puts the character aboard a drop plane launched over the level (as the
// battle-royale rules board their players), and JumpAfter seconds later presses the
// get-in/out key; "car" stands it beside the nearest car, presses the same key to get in and
// holds the throttle key. Both drive the player's own key bindings, for views and screenshots.

#include <string>
#include <vector>

#include "control/PlayerViewType.h"
#include "items/ItemDataPackage.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

class LocalPlayerStart : public Component {
public:
    TemplateRef Character;            // the player character's template
    std::string SpawnTag = "SpawnPoint";
    std::vector<ItemDataPackage> Kit;  // added on top of the character's own starter kit
    PlayerViewType View = PlayerViewType::FirstVeiw;
    bool LockPointer = true;
    Ref<GameObject> Spawned;
    std::string StartIn = "ground";  // "ground", "plane" or "car"
    float JumpAfter = -1.0f;         // seconds aboard the plane before jumping; below 0: never

    static constexpr int kMaxWaitFrames = 600;  // frames to wait for the session before giving up

protected:
    void Update() override;

private:
    bool SpawnCharacter();
    bool GiveKit();
    // The "plane" and "car" starts; false while there is more to do in later frames.
    bool Board();
    int frames_ = 0;
    bool kitGiven_ = false;
    int boardStep_ = 0;
    double boardedAt_ = 0.0;
};
