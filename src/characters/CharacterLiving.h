#pragma once
// Hunger and thirst of a survival character. The server lowers Hungry every 15 s and Water
// every 10 s, and every second hurts a parched (2) or starving (1) live character in its own
// name; eating, drinking and healing raise the values up to their maxima. Requests for a
// dead character do nothing, and one request gives at most kMaxConsumableAmount. The three
// commands are the server's own: the amounts are those of the item effect that calls them.
// Both values travel as packed unsigned integers (0-255).

#include <cstdint>

#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/Object.h"

class CharacterSystem;

class CharacterLiving : public NetworkBehaviour {
public:
    SyncVar<std::uint32_t> Hungry{this, 0x01, 100};
    std::uint8_t HungryMax = 100;
    SyncVar<std::uint32_t> Water{this, 0x02, 100};
    std::uint8_t WaterMax = 100;
    Ref<CharacterSystem> character;

    void CmdEatUpdate(std::uint8_t num);
    void CmdDrinkUpdate(std::uint8_t num);
    void CmdHealthUpdate(std::uint8_t num);

    // Entry points for item effects (named messages with a byte argument).
    void Eating(std::uint8_t num);
    void Drinking(std::uint8_t num);
    void Healing(std::uint8_t num);
    // "Respawn": both values back to their maxima.
    void Respawn();

    void stomachUpdate();
    void hungryUpdate();
    void thirstilyUpdate();

protected:
    void Start() override;
    void Update() override;

private:
    bool CharacterAlive() const;
};
