#pragma once
// Playing a level alone: hosts a session for this device only (no port of its own to the
// outside: any free port, one connection, the host's own), and once the host's client is
// ready puts the local player into a character at the first spawn point of the level, with
// the kit in its inventory and the first weapon of it in the hands. The character is the
// local player's own (network id 0, the host's connection), so the input front ends find it
// until a player manager says otherwise. The level's own cameras are switched off, since
// the character's view takes over. Its work done, the component removes its object.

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

    static constexpr int kMaxWaitFrames = 600;  // frames to wait for the session before giving up

protected:
    void Update() override;

private:
    bool SpawnCharacter();
    bool GiveKit();
    int frames_ = 0;
    bool kitGiven_ = false;
};
