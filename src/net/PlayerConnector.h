#pragma once
// The per-connection player object of a match scene that is not a character. It tells the
// server who the player is, learns its connection id, then gets the player a character:
// claims the one the server made for this user when the play scene loaded (FindPlayerObject)
// or asks for a new one SpawnwDelay seconds after it started (AutoSpawn), or on demand with a
// team and spawn point (RequestSpawnWithTeam). The character then becomes the connection's
// player object and the connector goes away on every peer.
//
// Synchronized: PlayingCharacter 0x01 (network id of the character, 0 for none), ConnectID
// 0x02 (-1 until the server has answered).
// Commands (owner only; the server acts on the sender's connection, never on ids sent):
//   CmdTellServerMyInfo(id, username, team, gamekey, userid, secret) — once per connector:
//     binds userid to the connection (device secret), ConnectID ← the connection id, and
//     registers the connection in the player registry under the cleaned name and team;
//   CmdTellServerMyCharacter(character) — only a character the sender owns;
//   CmdRequestAuthorizedCharacter(userID, connectID) — the character reserved for the
//     sender's lobby player, if unowned;
//   CmdRequestSpawnPlayer(position, connectid, userid, usename, characterindex, characterkey,
//     spawn) and CmdRequestSpawnWithTeam(..., team, spawn) — a new character with NetID = the
//     sender's connection, for the user id bound to it, a team the match rules offer, and
//     only while the sender has no living character.
// A refused request logs a server line with the connection id; the connector is destroyed
// after any claim or request, whether or not a character came of it.

#include <cstdint>
#include <string>

#include "platform/math/Math.h"
#include "platform/net/NetworkBehaviour.h"

class PlayerConnector : public NetworkBehaviour {
public:
    SyncVar<NetworkId> PlayingCharacter{this, 0x01, 0u};
    NetworkId NetID = 0;
    float SpawnwDelay = 1.0f;
    bool AutoSpawn = true;
    bool FindPlayerObject = false;
    SyncVar<int> ConnectID{this, 0x02, -1};
    double timetmp = 0.0;

    void GetNetID();
    void RequestSpawn(int spawnpoint);
    void RequestSpawnWithTeam(std::uint8_t team, int spawnpoint);

    void CmdTellServerMyInfo(int id, std::string username, std::string team, std::string gamekey, std::string userid,
                             std::string secret);
    void CmdTellServerMyCharacter(NetworkId player);
    void CmdRequestAuthorizedCharacter(std::string userID, int connectID);
    void CmdRequestSpawnPlayer(Vector3 position, int connectid, std::string userid, std::string usename,
                               int characterindex, std::string characterkey, int spawn);
    void CmdRequestSpawnWithTeam(Vector3 position, int connectid, std::string userid, std::string usename,
                                 int characterindex, std::string characterkey, std::uint8_t team, int spawn);

protected:
    void Start() override;
    void Update() override;
    void OnStartLocalPlayer() override { GetNetID(); }

private:
    // Server: why a new character may not be made for the sender ("" when it may).
    std::string SpawnRefusal(const std::string& userid, std::uint8_t team) const;
    void SpawnFor(const std::string& userid, const std::string& usename, int characterindex,
                  const std::string& characterkey, std::uint8_t team, int spawn);
    void DestroyHere();
    void DestroyEverywhere();
    bool toldServer_ = false;  // server: CmdTellServerMyInfo has been handled
    bool done_ = false;        // owner: a claim or request has been sent
    bool toldCharacter_ = false;
    bool sentInfo_ = false;  // owner: CmdTellServerMyInfo has been sent  // owner: the server was told of an owned character
};
