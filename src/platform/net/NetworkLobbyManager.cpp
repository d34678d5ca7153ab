/*
 * Puts a lobby in front of the game: a joining connection gets a lobby player in the lowest free
 * slot, and once enough players are present and ready, the server changes to the play scene. When
 * a connection becomes ready there, OnServerReady trades its lobby player for a game player.
 * lobbySlots is the state these steps share; an empty reference means a free slot, so lookups,
 * counts and removals walk the whole list.
 */
#include "platform/net/NetworkLobbyManager.h"

#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void NetworkLobbyManager::Awake() { NetworkManager::Awake(); }

void NetworkLobbyManager::OnStartServer() {
    NetworkManager::OnStartServer();
    // Starts with empty slots, dropping those of an earlier run. A maxPlayers of 0 or less still
    // gives one slot.
    lobbySlots.assign(static_cast<size_t>(std::max(1, maxPlayers)), Ref<NetworkLobbyPlayer>());
}

// An empty name skips the two player templates, so it cannot match one that has no name set; the
// base class decides about it.
bool NetworkLobbyManager::IsSpawnableTemplate(const std::string& name) const {
    // Lobby and game players are spawned by template, so clients accept them too.
    if (!name.empty() && (name == lobbyPlayerPrefab.name || name == gamePlayerPrefab.name)) return true;
    return NetworkManager::IsSpawnableTemplate(name);
}

// Either the networked scene or the active scene may match. With no lobbyScene set this is always
// false, so joining connections go straight to a game player.
bool NetworkLobbyManager::InLobbyScene() const {
    return !lobbyScene.empty() && (networkSceneName() == lobbyScene || world().ActiveSceneName() == lobbyScene);
}

int NetworkLobbyManager::FirstFreeSlot() const {
    for (size_t i = 0; i < lobbySlots.size(); ++i)
        if (!lobbySlots[i]) return static_cast<int>(i);
    return -1;
}

// The comparison is done in 64 bits, so a player without an owner (-1) matches no connection id,
// not even the largest one.
NetworkLobbyPlayer* NetworkLobbyManager::LobbyPlayerOf(ConnectionId connection) const {
    for (auto& slot : lobbySlots)
        if (NetworkLobbyPlayer* p = slot.Get())
            if (p->connectionToClient() == static_cast<std::int64_t>(connection)) return p;
    return nullptr;
}

int NetworkLobbyManager::LobbyPlayerCount() const {
    int n = 0;
    for (auto& slot : lobbySlots) n += slot ? 1 : 0;
    return n;
}

void NetworkLobbyManager::OnServerAddPlayer(ConnectionId connection) {
    if (!InLobbyScene()) {
        // Outside the lobby a joining connection gets a game player directly.
        if (GameObject* player = OnLobbyServerCreateGamePlayer(connection)) AddPlayerForConnection(connection, player);
        return;
    }
    if (LobbyPlayerOf(connection)) return;  // one lobby player per connection
    if (lobbySlots.empty()) lobbySlots.assign(static_cast<size_t>(std::max(1, maxPlayers)), Ref<NetworkLobbyPlayer>());
    const int slot = FirstFreeSlot();
    if (slot < 0) {
        Log::Warning("Lobby full: connection " + std::to_string(connection) + " (" + AddressOf(connection) + ") gets no slot");
        return;
    }
    GameObject* object = OnLobbyServerCreateLobbyPlayer(connection);
    if (!object) return;
    auto* player = object->GetComponent<NetworkLobbyPlayer>();
    if (!player) {
        Log::Error("The lobby-player template has no NetworkLobbyPlayer");
        world().Destroy(object);
        return;
    }
    // The slot number and the slot entry are set before the player is attached to its connection,
    // so code that runs during that call already finds it in the lobby.
    player->slot = static_cast<std::uint8_t>(slot);
    lobbySlots[static_cast<size_t>(slot)].Reset(player);
    AddPlayerForConnection(connection, object);
}

// Returning nullptr, as here with no template set, makes OnServerAddPlayer stop without taking a
// slot.
GameObject* NetworkLobbyManager::OnLobbyServerCreateLobbyPlayer(ConnectionId) {
    if (lobbyPlayerPrefab.empty()) return nullptr;
    return world().Instantiate(lobbyPlayerPrefab);
}

GameObject* NetworkLobbyManager::OnLobbyServerCreateGamePlayer(ConnectionId) {
    if (gamePlayerPrefab.empty()) return nullptr;
    return world().Instantiate(gamePlayerPrefab);
}

void NetworkLobbyManager::RemoveLobbyPlayer(NetworkLobbyPlayer& player) {
    // The owner is read before anything is removed, because the calls below need the id. The slot
    // is emptied first, so OnLobbyServerPlayerRemoved sees a lobby without this player. A player
    // with no owner (-1) only loses its slot.
    const std::int64_t connection = player.connectionToClient();
    for (auto& slot : lobbySlots)
        if (slot.Get() == &player) slot.Reset();
    if (connection >= 0) {
        RemovePlayerForConnection(static_cast<ConnectionId>(connection));
        OnLobbyServerPlayerRemoved(static_cast<ConnectionId>(connection));
    }
}

void NetworkLobbyManager::OnLobbyServerPlayerRemoved(ConnectionId) {}

void NetworkLobbyManager::OnServerDisconnect(ConnectionId connection) {
    for (auto& slot : lobbySlots)
        if (NetworkLobbyPlayer* p = slot.Get())
            if (p->connectionToClient() == static_cast<std::int64_t>(connection)) {
                // The slot is freed before the object is destroyed, so LobbyPlayerOf no longer
                // finds it; p still holds the pointer for the next line. The base class handles
                // the disconnect after this loop, and the lobby hook runs last.
                slot.Reset();
                DestroyNetworked(&p->gameObject());
            }
    NetworkManager::OnServerDisconnect(connection);
    OnLobbyServerDisconnect(connection);
}

void NetworkLobbyManager::OnLobbyServerDisconnect(ConnectionId) {}

void NetworkLobbyManager::CheckReadyToBegin() {
    if (!InLobbyScene()) return;
    int ready = 0, present = 0;
    for (auto& slot : lobbySlots)
        if (NetworkLobbyPlayer* p = slot.Get()) {
            ++present;
            ready += p->readyToBegin.Get() ? 1 : 0;
        }
    // Everyone present must be ready, not just the minimum: with minPlayers 2 and three present,
    // two ready are not enough. The floor of 1 keeps an empty lobby, where 0 equals 0, from
    // starting a game.
    if (present >= std::max(1, minPlayers) && ready == present) OnLobbyServerPlayersReady();
}

void NetworkLobbyManager::OnLobbyServerPlayersReady() {
    if (!playScene.empty()) ServerChangeScene(playScene);
}

bool NetworkLobbyManager::OnLobbyServerSceneLoadedForPlayer(GameObject*, GameObject*) { return true; }

void NetworkLobbyManager::OnServerReady(ConnectionId connection) {
    NetworkManager::OnServerReady(connection);
    // In the play scene, a connection that has loaded it trades its lobby player for a
    // game player.
    if (playScene.empty() || networkSceneName() != playScene) return;
    // A connection without a lobby player, such as one that joined outside the lobby, has nothing
    // to trade and is left as it is.
    NetworkLobbyPlayer* lobbyPlayer = LobbyPlayerOf(connection);
    if (!lobbyPlayer) return;
    GameObject* gamePlayer = OnLobbyServerCreateGamePlayer(connection);
    if (!gamePlayer) return;
    // Both objects exist at this point, so the hook can carry choices over from the lobby player
    // to the game player. If it returns false, the new object is destroyed and the connection
    // keeps its lobby player.
    if (!OnLobbyServerSceneLoadedForPlayer(&lobbyPlayer->gameObject(), gamePlayer)) {
        world().Destroy(gamePlayer);
        return;
    }
    ReplacePlayerForConnection(connection, gamePlayer);
}

void NetworkLobbyManager::OnClientSceneChanged(ConnectionId connection) {
    // Ready, but no new player request: the server swaps the lobby player by itself.
    ClientReady();
    // Asks for a player only in the lobby and only when this client has none, so coming back with
    // a player still in place sends no second request.
    if (!LocalPlayer() && InLobbyScene()) ClientAddPlayer();
    OnLobbyClientSceneChanged(connection);
}

void NetworkLobbyManager::OnLobbyClientSceneChanged(ConnectionId) {}

KORVO_COMPONENT(NetworkLobbyManager, Base<NetworkManager>(), Field("maxPlayers", &NetworkLobbyManager::maxPlayers),
                Field("minPlayers", &NetworkLobbyManager::minPlayers), Field("lobbyScene", &NetworkLobbyManager::lobbyScene),
                Field("playScene", &NetworkLobbyManager::playScene),
                Field("lobbyPlayerPrefab", &NetworkLobbyManager::lobbyPlayerPrefab),
                Field("gamePlayerPrefab", &NetworkLobbyManager::gamePlayerPrefab))
