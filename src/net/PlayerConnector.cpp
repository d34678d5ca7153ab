/*
 * Takes a connection from identification to a character, with the owner and server halves in one
 * class. GetNetID sends the identity, the server binds it and sets ConnectID, and that value
 * reaching the owner lets Update go on to report, claim or request a character. The server half
 * works from connectionToClient() and the user id bound to it in GameNetwork's identities, and
 * compares what the client sends with these. A claim or spawn request ends the connector, so each
 * connector gets one attempt.
 */
#include "net/PlayerConnector.h"

#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/NetworkGameplayManager.h"
#include "match/PlayerManager.h"
#include "net/DedicatedManager.h"
#include "net/GameNetwork.h"
#include "net/PlayerIdentity.h"
#include "net/PlayersManager.h"
#include "net/SessionPhase.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {

// Null both when there is no player manager and when it has no playing character yet, so callers
// need only one check.
CharacterSystem* LocalPlayingCharacter() {
    PlayerManager* players = Korvo::playerManager().Get();
    return players ? players->PlayingCharacter.Get() : nullptr;
}

}  // namespace

void PlayerConnector::Start() {
    // The AutoSpawn delay in Update is measured from here.
    timetmp = world().time();
    Log::Info(std::string("Spawn Player connecter server ") + (isServer() ? "True" : "False"));
}

void PlayerConnector::GetNetID() {
    if (!isClient()) {
        Log::Warning("GetNetID: this process has no client");
        return;
    }
    if (sentInfo_) return;  // once per connector, however often the layer reports it
    // Set before the send, so a repeated call cannot identify twice; the server would refuse the
    // second command as already identified.
    sentInfo_ = true;
    NetID = netId();
    GameManager* game = Korvo::gameManager().Get();
    const std::string userId = PlayerIdentity::DeviceUserId();
    Send(&PlayerConnector::CmdTellServerMyInfo, static_cast<int>(NetID), game ? game->UserName : std::string(),
         game ? game->Team : std::string(), Korvo::GameKeyVersion(), userId, PlayerIdentity::DeviceSecret());
}

// ============================================================================
// Owner side
// ============================================================================

void PlayerConnector::Update() {
    // done_ keeps a later Update from sending a second claim or request while the connector still
    // exists.
    if (!isLocalPlayer() || done_) return;
    // ConnectID changes only after the server has accepted the identity, so a refused owner stays
    // at -1 and Update goes no further.
    if (ConnectID.Get() == -1) return;
    GameManager* game = Korvo::gameManager().Get();
    if (game) game->PlayerNetID = ConnectID.Get();
    GameNetwork* network = GameNetwork::Instance();
    // The local player of a dedicated server is handed to the DedicatedManager and returns here,
    // so Update neither claims nor spawns a character for it.
    if (isServer() && network && network->IsDedicatedServer) {
        if (DedicatedManager* dedicated = Korvo::dedicatedManager().Get()) dedicated->CurrentPlayer.Reset(this);
        return;
    }
    CharacterSystem* character = LocalPlayingCharacter();
    // Reports a character this peer already has authority over, once. Setting toldCharacter_ also
    // holds back the automatic spawn below during the time before PlayingCharacter comes back from
    // the server.
    if (!toldCharacter_ && PlayingCharacter.Get() == 0 && character && character->hasAuthority()) {
        toldCharacter_ = true;
        Send(&PlayerConnector::CmdTellServerMyCharacter, character->netId());
    }
    // In this mode the connector waits, frame after frame, for a local character to appear and
    // never reaches the automatic spawn below.
    if (FindPlayerObject) {
        if (!character) return;
        // Set before the send because on a host the command runs within Send and removes the
        // connector.
        done_ = true;
        Send(&PlayerConnector::CmdRequestAuthorizedCharacter, game ? game->UserID : std::string(),
             game ? game->PlayerNetID : -1);
        world().SendMessage(character->gameObject(), "OnPlayerAuthorized");
        DestroyHere();
        return;
    }
    // Each condition rules out a second character: none is recorded by the server and none has
    // been reported to it. With the default SpawnwDelay of 1, a connector started at time 10 asks
    // in the first Update after 11.
    if (PlayingCharacter.Get() == 0 && !toldCharacter_ && AutoSpawn && world().time() > timetmp + SpawnwDelay) RequestSpawn(-1);
}

void PlayerConnector::RequestSpawn(int spawnpoint) {
    GameManager* game = Korvo::gameManager().Get();
    done_ = true;
    // The position and connection id only fill the command's parameters: the server leaves both
    // unused and takes the connection from the sender. The character index sent is fixed at 0, and
    // the choice of character travels as CharacterKey.
    Send(&PlayerConnector::CmdRequestSpawnPlayer, Vector3(0), ConnectID.Get(), PlayerIdentity::DeviceUserId(),
         game ? game->UserName : std::string(), 0, game ? game->CharacterKey : std::string(), spawnpoint);
    DestroyHere();
    timetmp = world().time();
}

void PlayerConnector::RequestSpawnWithTeam(std::uint8_t team, int spawnpoint) {
    GameManager* game = Korvo::gameManager().Get();
    done_ = true;
    Send(&PlayerConnector::CmdRequestSpawnWithTeam, Vector3(0), ConnectID.Get(), PlayerIdentity::DeviceUserId(),
         game ? game->UserName : std::string(), 0, game ? game->CharacterKey : std::string(), team, spawnpoint);
    DestroyHere();
}

// Lets a pure client drop its own copy at once, without waiting for the server's removal to
// arrive.
void PlayerConnector::DestroyHere() {
    // On a host the command has already run and removed the connector everywhere.
    if (!isServer()) world().Destroy(&gameObject());
}

// ============================================================================
// Server side
// ============================================================================

void PlayerConnector::DestroyEverywhere() {
    if (NetworkManager* session = NetworkManager::singleton()) session->DestroyNetworked(&gameObject());
}

void PlayerConnector::CmdTellServerMyInfo(int, std::string username, std::string team, std::string, std::string userid,
                                          std::string secret) {
    const std::int64_t connection = connectionToClient();
    // Checked before anything else, so a connection cannot rename itself or change team by sending
    // the command again. The flag is set only after a successful Bind, so a refused attempt does
    // not use it up.
    if (toldServer_) {
        Log::Warning("CmdTellServerMyInfo refused for connection " + std::to_string(connection) + ": already identified");
        return;
    }
    GameNetwork* network = GameNetwork::Instance();
    std::string why;
    if (network && !network->identities.Bind(connection, userid, secret, why)) {
        Log::Warning("CmdTellServerMyInfo refused for connection " + std::to_string(connection) + ": " + why);
        return;
    }
    toldServer_ = true;
    const int id = static_cast<int>(connection);
    // This synchronized value is what releases the owner's Update from its wait, so it must not be
    // set before the identity is accepted.
    ConnectID = id;
    // The registry entry is made under the connection id, with name and team cleaned on the server
    // because they arrive as free text from the client. With no match rules or registry present
    // the player is still identified, just not listed.
    if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get())
        if (PlayersManager* registry = rules->playersManager.Get())
            registry->UpdatePlayerInfo(id, 0, 0, PlayerIdentity::SanitizeName(username, connection),
                                       PlayerIdentity::SanitizeTeam(team), "", true);
    Log::Info("NetID " + std::to_string(id) + " has connect to the server");
}

void PlayerConnector::CmdTellServerMyCharacter(NetworkId player) {
    NetworkManager* session = NetworkManager::singleton();
    NetworkIdentity* identity = session ? session->FindIdentity(player) : nullptr;
    // The id comes from the client, so the object must exist, belong to the sending connection and
    // really be a character before it is recorded. Another player's character fails the second
    // test.
    if (!identity || identity->connectionToClient != connectionToClient() ||
        !identity->gameObject().GetComponent<CharacterSystem>()) {
        Log::Warning("CmdTellServerMyCharacter refused for connection " + std::to_string(connectionToClient()) +
                     ": object " + std::to_string(player) + " is not its character");
        return;
    }
    PlayingCharacter = player;
}

void PlayerConnector::CmdRequestAuthorizedCharacter(std::string userID, int connectID) {
    const std::int64_t connection = connectionToClient();
    GameNetwork* network = GameNetwork::Instance();
    GameObject* character = nullptr;
    if (network && connection >= 0) {
        if (network->identities.UserOf(connection) != userID)
            Log::Warning("CmdRequestAuthorizedCharacter refused for connection " + std::to_string(connection) +
                         ": the user id is not the one it identified with");
        else
            character = network->RequestAuthorizedCharacter(userID, connectID, static_cast<ConnectionId>(connection));
        // Logs only when the user id matched, so a mismatch reported above does not produce a
        // second, misleading line.
        if (!character && network->identities.UserOf(connection) == userID)
            Log::Warning("CmdRequestAuthorizedCharacter: no character waits for connection " + std::to_string(connection));
    }
    // Runs after a refusal as well, so a failed claim cannot be repeated through this connector.
    DestroyEverywhere();
}

// Returns the first reason that applies. The order matters: later checks rely on a valid
// connection and a bound user id, and SpawnFor relies on the session having been checked.
std::string PlayerConnector::SpawnRefusal(const std::string& userid, std::uint8_t team) const {
    const std::int64_t connection = connectionToClient();
    GameNetwork* network = GameNetwork::Instance();
    if (!network || connection < 0) return "no session";
    // UserOf returns an empty string for an unbound connection, so without this check an empty id
    // would pass the comparison below.
    if (userid.empty()) return "an empty user id";
    if (network->identities.UserOf(connection) != userid) {
        // The request is refused either way; the lookup only lets the log tell an id held by
        // another connection from one that is simply wrong.
        const std::int64_t holder = network->identities.ConnectionOf(userid);
        if (holder >= 0 && holder != connection) return "the user id is held by connection " + std::to_string(holder);
        return "the user id is not the one it identified with";
    }
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    // Without match rules only team 0 is accepted, which is also the team CmdRequestSpawnPlayer
    // passes.
    if (rules ? !rules->OffersTeam(team) : team != 0) return "team " + std::to_string(team) + " is not offered";
    // Only a character with HP above 0 blocks the request, so a player whose character lies at 0
    // HP can ask for a new one.
    for (CharacterSystem* c : world().FindObjectsOfType<CharacterSystem>())
        if (c->connectionToClient() == connection && c->HP.Get() > 0) return "it already has a living character";
    return {};
}

void PlayerConnector::SpawnFor(const std::string& userid, const std::string& usename, int characterindex,
                               const std::string& characterkey, std::uint8_t team, int spawn) {
    const std::int64_t connection = connectionToClient();
    const std::string why = SpawnRefusal(userid, team);
    GameNetwork* network = GameNetwork::Instance();
    // An empty reason also proves that network is not null, since SpawnRefusal answers "no
    // session" otherwise; the call in the next branch depends on that.
    if (!why.empty()) {
        Log::Warning("Character request refused for connection " + std::to_string(connection) + ": " + why);
    } else if (!network->RequestSpawnPlayer(Vector3(0), static_cast<int>(connection), userid,
                                            PlayerIdentity::SanitizeName(usename, connection), characterindex,
                                            characterkey, team, spawn, static_cast<ConnectionId>(connection))) {
        Log::Warning("Character request failed for connection " + std::to_string(connection) + ": character preset " +
                     std::to_string(characterindex) + " cannot be made");
    }
    // The character (if any) replaced the connector as the connection's player object.
    DestroyEverywhere();
}

void PlayerConnector::CmdRequestSpawnPlayer(Vector3, int, std::string userid, std::string usename, int characterindex,
                                            std::string characterkey, int spawn) {
    SpawnFor(userid, usename, characterindex, characterkey, 0, spawn);
}

void PlayerConnector::CmdRequestSpawnWithTeam(Vector3, int, std::string userid, std::string usename, int characterindex,
                                              std::string characterkey, std::uint8_t team, int spawn) {
    // The team is the client's choice and is passed on unchecked here, because SpawnRefusal tests
    // it against the match rules.
    SpawnFor(userid, usename, characterindex, characterkey, team, spawn);
}

KORVO_COMPONENT(PlayerConnector, Base<NetworkBehaviour>(), Field("SpawnwDelay", &PlayerConnector::SpawnwDelay),
                Field("AutoSpawn", &PlayerConnector::AutoSpawn), Field("FindPlayerObject", &PlayerConnector::FindPlayerObject))
// Characters are claimed and requested only while a match runs.
constexpr std::uint32_t kInMatch = PhaseBits({SessionPhase::InMatch});
KORVO_NETWORK(PlayerConnector, InPhases(NetCommand(&PlayerConnector::CmdTellServerMyInfo, "CmdTellServerMyInfo"), kInMatch),
              InPhases(NetCommand(&PlayerConnector::CmdTellServerMyCharacter, "CmdTellServerMyCharacter"), kInMatch),
              InPhases(NetCommand(&PlayerConnector::CmdRequestAuthorizedCharacter, "CmdRequestAuthorizedCharacter"),
                       kInMatch),
              InPhases(NetCommand(&PlayerConnector::CmdRequestSpawnPlayer, "CmdRequestSpawnPlayer"), kInMatch),
              InPhases(NetCommand(&PlayerConnector::CmdRequestSpawnWithTeam, "CmdRequestSpawnWithTeam"), kInMatch))
