/*
 * Gives the program one place to reach its managers, the game version key and the mobile flag. The
 * accessors return references into a single state object kept with the current World, so a write
 * through one is seen by later callers in that world. FillSlot finds a manager by its component
 * type name, without needing its class definition.
 */
#include "core/Korvo.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

#ifndef KORVO_VERSION
// Used only when the build does not define KORVO_VERSION itself.
#define KORVO_VERSION "0.1.0"
#endif

namespace {

struct KorvoState {
    RegistrySlot<AIManager> aiManager;
    RegistrySlot<GameNetwork> gameNetwork;
    RegistrySlot<GameManager> gameManager;
    RegistrySlot<CharacterManager> characterManager;
    RegistrySlot<ItemManager> itemManager;
    RegistrySlot<ItemCrafterManager> itemCraftManager;
    RegistrySlot<PlayerManager> playerManager;
    RegistrySlot<PlayerSave> playerSave;
    RegistrySlot<LevelManager> levelManager;
    RegistrySlot<PlayerHUDCanvas> Hud;
    std::string GameKeyVersion;
    RegistrySlot<NetworkGameplayManager> NetworkGameplay;
    RegistrySlot<DedicatedManager> dedicatedManager;
    bool IsMobile = false;
};

// Looked up on every call instead of being held in a static, so the state follows a change of the
// current world.
KorvoState& State() { return World::Current().Statics<KorvoState>(); }

}  // namespace

RegistrySlot<AIManager>& Korvo::aiManager() { return State().aiManager; }
RegistrySlot<GameNetwork>& Korvo::gameNetwork() { return State().gameNetwork; }
RegistrySlot<GameManager>& Korvo::gameManager() { return State().gameManager; }
RegistrySlot<CharacterManager>& Korvo::characterManager() { return State().characterManager; }
RegistrySlot<ItemManager>& Korvo::itemManager() { return State().itemManager; }
RegistrySlot<ItemCrafterManager>& Korvo::itemCraftManager() { return State().itemCraftManager; }
RegistrySlot<PlayerManager>& Korvo::playerManager() { return State().playerManager; }
RegistrySlot<PlayerSave>& Korvo::playerSave() { return State().playerSave; }
RegistrySlot<LevelManager>& Korvo::levelManager() { return State().levelManager; }
RegistrySlot<PlayerHUDCanvas>& Korvo::Hud() { return State().Hud; }
std::string& Korvo::GameKeyVersion() { return State().GameKeyVersion; }
RegistrySlot<NetworkGameplayManager>& Korvo::NetworkGameplay() { return State().NetworkGameplay; }
RegistrySlot<DedicatedManager>& Korvo::dedicatedManager() { return State().dedicatedManager; }
bool& Korvo::IsMobile() { return State().IsMobile; }

const char* Korvo::Version() { return KORVO_VERSION; }

// Assigns over the existing object, so references taken earlier stay valid and now see the default
// values.
void Korvo::Reset() { State() = KorvoState{}; }

// Both outputs are cleared first, so an unknown type name or a world with no live instance leaves
// them null.
void Korvo::FillSlot(Component*& found, void*& typed, const char* typeName) {
    found = nullptr;
    typed = nullptr;
    const ComponentType* type = ComponentTypes::Find(typeName);
    if (!type) return;  // that manager is not part of this build yet
    auto live = World::Current().FindComponentsOfType(*type);
    if (live.empty()) return;
    // When several instances are live, the first one in the returned list is taken.
    found = live.front();
    // A base pointer and a pointer to the derived type can differ in address, so the type's own
    // cast makes the conversion before the result is stored as void*.
    typed = type->cast(found);
}
