/*
 * Follows one lobby player on each peer. When its client side starts, the player joins the lobby's
 * list; when this machine gains authority over it, it sends its name, user id and team to the
 * server as commands. The server's side of those commands checks the values and writes the
 * synchronized fields, and the name hook redraws the label from them. Labels are written by
 * message to whatever component the row holds, so a player without a row runs the same path and
 * shows nothing.
 */
#include "net/PlayerLobby.h"

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/HudLink.h"
#include "match/PlayerManager.h"
#include "net/GameLobby.h"
#include "net/GameNetwork.h"
#include "net/PlayerIdentity.h"
#include "net/SessionPhase.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {

void ShowText(const Ref<Component>& label, const std::string& text) {
    if (Component* c = label.Get()) c->world().SendMessage(c->gameObject(), "SetText", text);
}

// Counted afresh at each call; 0 while there is no player manager, a case CmdUpdatePlayerInfo has
// to allow for.
int PresetCount() {
    PlayerManager* players = Korvo::playerManager().Get();
    return players ? static_cast<int>(players->CharacterTemplates.size()) : 0;
}

}  // namespace

void PlayerLobby::OnStartClient() {
    if (GameObject* holder = world().Find("LobbyInstance")) transform().SetParent(&holder->transform());
    GameNetwork* network = GameNetwork::Instance();
    if (network) network->OnPlayersNumberModified(1);
    if (GameLobby* lobby = GameLobby::instance()) {
        lobby->AddPlayer(this);
        // Worked out again for each player that starts: true only on a server peer whose network
        // is not match making, false when there is no network.
        lobby->DisplayDirectServerWarning(isServer() && network && !network->isMatchMaking);
    }
    // Draws the name the field already holds, so the label does not depend on a later change of
    // it.
    OnMyName(playerName.Get());
}

void PlayerLobby::OnDestroy() {
    // Undoes the AddPlayer of OnStartClient while this object is still whole; the base clean-up
    // comes after.
    if (GameLobby* lobby = GameLobby::instance()) lobby->RemovePlayer(this);
    NetworkLobbyPlayer::OnDestroy();
}

void PlayerLobby::OnStartAuthority() {
    // A lobby player kept into the match may see its authority again there: the lobby
    // set-up belongs to the lobby.
    if (GameNetwork* network = GameNetwork::Instance(); network && !network->IsOnLobby("")) return;
    SetupLocalPlayer();
}

void PlayerLobby::SetupLocalPlayer() {
    GameNetwork* network = GameNetwork::Instance();
    if (isServer() && isClient()) SendReadyToBeginMessage();  // the host's own lobby player
    if (network && network->IsDedicatedServer) {
        // A dedicated server sends a name and stops here, so it binds no user id and asks for no
        // team.
        Send(&PlayerLobby::CmdNameChanged, std::string("Server"));
        return;
    }
    GameManager* game = Korvo::gameManager().Get();
    const std::string userId = PlayerIdentity::DeviceUserId();
    // Index 0 is the one value the server accepts even when it has no presets.
    int characterIndex = 0;
    // Sent with or without a lobby screen: a headless player has none and still needs its
    // character.
    Send(&PlayerLobby::CmdUpdatePlayerInfo, game ? game->UserName : std::string(), characterIndex, userId,
         PlayerIdentity::DeviceSecret());
    // The screen learns whose row is this machine's. The match is not started from here: a
    // hosted lobby waits for its players (the ready check or the Start button), and a game
    // played alone is started by whoever chose it.
    if (GameLobby* lobby = GameLobby::instance()) lobby->currentPlayerLobby.Reset(this);
    Send(&PlayerLobby::CmdTeamChange);
    // Servers are left out, since a host has already reported ready at the top. A client does so
    // last, after its identity and team have been sent.
    if (network && network->AutoReady && !isServer()) SendReadyToBeginMessage();
}

void PlayerLobby::CmdTeamChange() { playerTeam = 0; }

void PlayerLobby::CmdNameChanged(std::string name) {
    playerName = PlayerIdentity::SanitizeName(name, connectionToClient());
    // Writes this peer's label directly, without waiting for the change hook.
    ShowText(Name, playerName.Get());
}

void PlayerLobby::CmdUpdatePlayerInfo(std::string name, int characterIndex, std::string playerID, std::string secret) {
    const std::int64_t connection = connectionToClient();
    // Returns nothing, so "return refuse(...)" logs the reason and leaves the command in one
    // statement.
    auto refuse = [&](const std::string& why) {
        Log::Warning("CmdUpdatePlayerInfo refused for connection " + std::to_string(connection) + ": " + why);
    };
    GameNetwork* network = GameNetwork::Instance();
    if (!network) return;
    // An empty id never counts as a duplicate, so it passes this loop and is left for Bind to
    // judge.
    for (PlayerLobby* other : network->LobbyPlayers())
        if (other != this && !playerID.empty() && other->PlayerID.Get() == playerID)
            return refuse("user id " + PlayerIdentity::CleanUserId(playerID) + " belongs to another lobby player");
    // With 4 presets 0 to 3 pass. With none the limit is max(1, 0) = 1, so 0 still passes and 1 is
    // refused.
    if (characterIndex < 0 || characterIndex >= std::max(1, PresetCount()))
        return refuse("no character preset " + std::to_string(characterIndex));
    std::string why;
    // Last of the checks because it ties the id to the connection: a request refused for a
    // duplicate id or a bad index must leave no binding behind.
    if (!network->identities.Bind(connection, playerID, secret, why)) return refuse(why);
    playerName = PlayerIdentity::SanitizeName(name, connection);
    ShowText(Name, playerName.Get());
    CharacterIndex = characterIndex;
    PlayerID = playerID;
}

void PlayerLobby::RpcUpdateCountdown(int countdown) {
    // Stored before the message goes out, so a handler that reads Countdowns finds the new value
    // at the end.
    Countdowns.push_back(countdown);
    if (GameObject* hud = HudLink::Hud()) world().SendMessage(*hud, "ProcessPopup", true);
}

void PlayerLobby::OnMyName(const std::string& newName) {
    ShowText(Name, newName);
}

void PlayerLobby::OnClientReady(bool readyState) {
    // A plain copy of the flag, readable on a peer that shows no row for this player.
    IsReady = readyState;
    ShowText(Status, readyState ? "Ready" : "Waiting");
}

void PlayerLobby::OnRemovePlayerClick() {
    GameNetwork* network = GameNetwork::Instance();
    if (!network) return;
    // A host's own player meets both conditions, so authority is tested first: the click leaves
    // the match instead of kicking the host.
    if (hasAuthority()) {
        network->LeaveMatch();
        return;
    }
    // A negative id names no connection to kick, hence the test before the cast.
    if (isServer() && connectionToClient() >= 0) network->KickPlayer(static_cast<ConnectionId>(connectionToClient()));
}

KORVO_COMPONENT(PlayerLobby, Base<NetworkLobbyPlayer>(), Field("RemoveButton", &PlayerLobby::RemoveButton),
                Field("Name", &PlayerLobby::Name), Field("Status", &PlayerLobby::Status))
// Names, teams and ids are settled in the lobby; they are what the match is made from.
constexpr std::uint32_t kLobbyOnly = PhaseBits({SessionPhase::Lobby});
// kLobbyOnly is 1 << 0 = 1, the Lobby bit alone. The two broadcasts carry no phase.
KORVO_NETWORK(PlayerLobby, InPhases(NetCommand(&PlayerLobby::CmdTeamChange, "CmdTeamChange"), kLobbyOnly),
              InPhases(NetCommand(&PlayerLobby::CmdNameChanged, "CmdNameChanged"), kLobbyOnly),
              InPhases(NetCommand(&PlayerLobby::CmdUpdatePlayerInfo, "CmdUpdatePlayerInfo"), kLobbyOnly),
              NetBroadcast(&PlayerLobby::RpcUpdateCountdown, "RpcUpdateCountdown"),
              NetBroadcast(&PlayerLobby::RpcUpdatePlayerLobby, "RpcUpdatePlayerLobby"))
