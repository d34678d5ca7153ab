/*
 * Registers both lobby hooks with the component system, GameLobbyHook as derived from LobbyHook.
 */
#include "net/LobbyHook.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(LobbyHook)
KORVO_COMPONENT(GameLobbyHook, Base<LobbyHook>())
