#pragma once
// The session with a lobby: while the lobby scene is loaded every connection gets a lobby
// player in the first free slot (at most one per connection, at most maxPlayers); when
// every lobby player is ready the server moves everyone to the play scene, where each
// connection's lobby player is replaced by a game player once that connection has the
// play scene loaded.

#include <string>
#include <vector>

#include "platform/net/NetworkManager.h"

class NetworkLobbyPlayer;

class NetworkLobbyManager : public NetworkManager {
public:
    int maxPlayers = 4;
    int minPlayers = 1;
    std::string lobbyScene;
    std::string playScene;
    TemplateRef lobbyPlayerPrefab;
    TemplateRef gamePlayerPrefab;

    // The slots, maxPlayers long; empty slots read as absent.
    std::vector<Ref<NetworkLobbyPlayer>> lobbySlots;

    void CheckReadyToBegin();
    void RemoveLobbyPlayer(NetworkLobbyPlayer& player);
    bool InLobbyScene() const;
    NetworkLobbyPlayer* LobbyPlayerOf(ConnectionId connection) const;
    int LobbyPlayerCount() const;

protected:
    // Lobby events (base = the layer's handling).
    virtual GameObject* OnLobbyServerCreateLobbyPlayer(ConnectionId connection);
    virtual GameObject* OnLobbyServerCreateGamePlayer(ConnectionId connection);
    virtual void OnLobbyServerPlayerRemoved(ConnectionId connection);
    virtual void OnLobbyServerDisconnect(ConnectionId connection);
    virtual void OnLobbyServerPlayersReady();
    // Return false to keep the lobby player as the connection's player object.
    virtual bool OnLobbyServerSceneLoadedForPlayer(GameObject* lobbyPlayer, GameObject* gamePlayer);
    virtual void OnLobbyClientSceneChanged(ConnectionId connection);

    void Awake() override;
    void OnServerAddPlayer(ConnectionId connection) override;
    void OnServerReady(ConnectionId connection) override;
    void OnServerDisconnect(ConnectionId connection) override;
    void OnClientSceneChanged(ConnectionId connection) override;
    void OnStartServer() override;
    bool IsSpawnableTemplate(const std::string& name) const override;

private:
    int FirstFreeSlot() const;
};
