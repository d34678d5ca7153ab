#pragma once
// A connection's lobby player: the layer's lobby player (slot, ready flag) plus the name,
// character preset, user id and team the match will use for this player's character.
//
// Synchronized fields after the layer's (slot 0x01, readyToBegin 0x02): playerName 0x04
// (hook OnMyName), CharacterIndex 0x08, PlayerID 0x10, playerTeam 0x20 (hook OnMyTeam).
// Commands (from the owning client): CmdTeamChange(), CmdNameChanged(name),
// CmdUpdatePlayerInfo(name, characterIndex, playerID, secret). Broadcasts:
// RpcUpdateCountdown(countdown), RpcUpdatePlayerLobby().
//
// Server checks: names are cleaned (PlayerIdentity::SanitizeName); CmdUpdatePlayerInfo binds
// playerID to the sender's connection with the device secret and refuses an id another lobby
// player uses and a character index outside the presets, leaving every field unchanged.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/scene/Object.h"

class PlayerLobby : public NetworkLobbyPlayer {
public:
    SyncVar<std::string> playerName{this, 0x04, std::string(), &PlayerLobby::OnMyName};
    SyncVar<int> CharacterIndex{this, 0x08, 0};
    SyncVar<std::string> PlayerID{this, 0x10};
    SyncVar<std::uint8_t> playerTeam{this, 0x20, 0, &PlayerLobby::OnMyTeam};
    Ref<Component> RemoveButton, Name, Status;  // controls of this player's row, when shown
    bool IsReady = false;

    void CmdTeamChange();
    void CmdNameChanged(std::string name);
    void CmdUpdatePlayerInfo(std::string name, int characterIndex, std::string playerID, std::string secret);
    void RpcUpdateCountdown(int countdown);
    void RpcUpdatePlayerLobby() {}

    void OnMyName(const std::string& newName);
    void OnMyTeam(std::uint8_t) {}
    void OnClientReady(bool readyState) override;
    void OnReadyClicked() { SendReadyToBeginMessage(); }
    // Own row: leave the match. Another player's row, on the server: kick that player.
    void OnRemovePlayerClick();
    // The own lobby player's set-up: ready at once on a host; identity and team otherwise.
    void SetupLocalPlayer();

    // Countdown values this peer was sent, in order (the lobby screen shows the last).
    std::vector<int> Countdowns;

protected:
    void OnStartAuthority() override;
    void OnStartClient() override;
    void OnDestroy() override;
};
