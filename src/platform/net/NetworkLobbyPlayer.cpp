/*
 * Handles the two requests an owning client can send for its lobby player, ready state and
 * removal, by passing them to the session manager when that is a lobby manager.
 */
#include "platform/net/NetworkLobbyPlayer.h"

#include "platform/net/NetworkLobbyManager.h"
#include "platform/scene/World.h"

void NetworkLobbyPlayer::Awake() { world().DontDestroyOnLoad(&gameObject()); }

void NetworkLobbyPlayer::CmdReadyToBegin(bool ready) {
    // Stored before the check, which would otherwise see the old answer.
    readyToBegin = ready;
    if (auto* lobby = dynamic_cast<NetworkLobbyManager*>(NetworkManager::singleton())) lobby->CheckReadyToBegin();
}

void NetworkLobbyPlayer::CmdRemovePlayer() {
    if (readyToBegin.Get()) return;
    if (auto* lobby = dynamic_cast<NetworkLobbyManager*>(NetworkManager::singleton())) lobby->RemoveLobbyPlayer(*this);
}

KORVO_COMPONENT(NetworkLobbyPlayer, Base<NetworkBehaviour>())
KORVO_NETWORK(NetworkLobbyPlayer, NetCommand(&NetworkLobbyPlayer::CmdReadyToBegin, "CmdReadyToBegin"),
              NetCommand(&NetworkLobbyPlayer::CmdRemovePlayer, "CmdRemovePlayer"))
