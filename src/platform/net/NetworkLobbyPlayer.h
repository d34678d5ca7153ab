#pragma once
// A connection's player object while the session is in the lobby: its slot and whether it
// is ready to begin. Owned by its connection; kept across the change to the play scene.

#include <cstdint>

#include "platform/net/NetworkBehaviour.h"

class NetworkLobbyPlayer : public NetworkBehaviour {
public:
    SyncVar<std::uint8_t> slot{this, 0x01, 0};
    SyncVar<bool> readyToBegin{this, 0x02, false, &NetworkLobbyPlayer::OnReadyChanged};

    // Owner side.
    void SendReadyToBeginMessage() { Send(&NetworkLobbyPlayer::CmdReadyToBegin, true); }
    void SendNotReadyToBeginMessage() { Send(&NetworkLobbyPlayer::CmdReadyToBegin, false); }
    // Asks the server to take this lobby player away (only while not ready).
    void RemovePlayer() { Send(&NetworkLobbyPlayer::CmdRemovePlayer); }

    virtual void OnClientReady(bool /*ready*/) {}

    void CmdReadyToBegin(bool ready);
    void CmdRemovePlayer();

protected:
    void Awake() override;

private:
    void OnReadyChanged(bool ready) { OnClientReady(ready); }
};
