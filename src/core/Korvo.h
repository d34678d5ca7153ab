#pragma once
// The registry of long-lived managers. Filled by KorvoManager when the first scene starts
// and read everywhere else; every reader tests a slot for presence each time it is used
// (a destroyed manager reads as absent) and never keeps a manager across frames.
// The state lives in the current world, so tests that run several worlds keep them apart.

#include <string>

#include "core/RegistrySlot.h"

class AIManager;
class GameNetwork;
class GameManager;
class CharacterManager;
class ItemManager;
class ItemCrafterManager;
class PlayerManager;
class PlayerSave;
class LevelManager;
class PlayerHUDCanvas;
class NetworkGameplayManager;
class DedicatedManager;

class Korvo {
public:
    static RegistrySlot<AIManager>& aiManager();
    static RegistrySlot<GameNetwork>& gameNetwork();
    static RegistrySlot<GameManager>& gameManager();
    static RegistrySlot<CharacterManager>& characterManager();
    static RegistrySlot<ItemManager>& itemManager();
    static RegistrySlot<ItemCrafterManager>& itemCraftManager();
    static RegistrySlot<PlayerManager>& playerManager();
    static RegistrySlot<PlayerSave>& playerSave();
    static RegistrySlot<LevelManager>& levelManager();
    static RegistrySlot<PlayerHUDCanvas>& Hud();
    static std::string& GameKeyVersion();
    // The match rules of the current level; kept after a match ends (test for presence).
    static RegistrySlot<NetworkGameplayManager>& NetworkGameplay();
    static RegistrySlot<DedicatedManager>& dedicatedManager();
    static bool& IsMobile();

    // The application's version string.
    static const char* Version();
    // Empties every slot (tests).
    static void Reset();

    // Fills `slot` with the first live component registered under `typeName`, or empties it.
    template <class T>
    static void FillByType(RegistrySlot<T>& slot, const char* typeName);

private:
    static void FillSlot(Component*& found, void*& typed, const char* typeName);
};

template <class T>
void Korvo::FillByType(RegistrySlot<T>& slot, const char* typeName) {
    Component* found = nullptr;
    void* typed = nullptr;
    FillSlot(found, typed, typeName);
    slot.Set(found, typed);
}
