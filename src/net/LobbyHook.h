#pragma once
// A per-player hook for the moment a lobby player's match object is made on the server.
// The game's own hooks do nothing; a level may put a derived one in its scene.

#include "platform/scene/Component.h"

class LobbyHook : public Component {
public:
    virtual void OnLobbyServerSceneLoadedForPlayer(GameObject* /*lobbyPlayer*/, GameObject* /*gamePlayer*/) {}
};

class GameLobbyHook : public LobbyHook {};
