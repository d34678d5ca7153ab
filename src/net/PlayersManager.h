#pragma once
// The server's player registry on the match-rules object: names, teams, scores and deaths,
// replicated to every client as one synchronized text.
//
// Text format: six sections joined by "|", every item of a section followed by ",":
//   ids | teams | scores | deaths | names | team list
// Sections 1-5 list the entries whose ID is not -1, in list order (item k of each describes
// the same player); section 6 is TeamsList. No escaping: a "," or "|" inside a name shifts
// the later items, and ReadData stops at the first index whose lists run short. The empty
// registry is "|||||".
//
// The server edits PlayerList and then calls rewritePlayersData; the new text reaches clients
// at most once per second (SendInterval 1), where its change hook parses it. On a host the
// hook also runs on the server's own lists, so they are rebuilt from the text after every
// change of it (entries with ID -1 disappear and "" joins TeamsList).
//
// Opponents (characters without a player, id -1 everywhere else) are listed too, under ids
// below -1 that no connection has, so the scoreboard and the kill texts name them: the
// server adds each named opponent once (AddOpponent) and credits its kills and deaths under
// that id, found by its name (FindOpponent).

#include <string>
#include <string_view>
#include <vector>

#include "net/PlayerData.h"
#include "platform/net/NetworkBehaviour.h"

class PlayersManager : public NetworkBehaviour {
public:
    PlayersManager();

    SyncVar<std::string> PlayersData{this, 0x01, std::string(), &PlayersManager::OnDataChanged};
    std::vector<std::string> TeamsList;  // every team seen, without duplicates, first appearance first
    std::vector<PlayerData> PlayerList;  // in order of registration

    void ClearPlayers();
    // The first entry with this id, else the empty record (ID 0, no Team, no Name). Any side.
    PlayerData GetPlayerData(int id) const;
    void AddPlayer(int id);
    // Appends `team` unless it is already listed (exact comparison; "" is a team too).
    void AddTeam(const std::string& team);
    // Registers or overwrites player `id`: Score is reset to 0, Team, Dead and Name replaced.
    // `score`, `gameKey` and `isconnected` are accepted and not stored.
    void UpdatePlayerInfo(int id, int score, int dead, const std::string& name, const std::string& team,
                          const std::string& gameKey, bool isconnected);
    // Score += score, Dead += dead on the first entry with `id`; an unknown id changes nothing.
    void AddScore(int id, int score, int dead);
    // Logs "<id> Removed", then drops the first entry with `id` (if any) and rewrites the text.
    void RemovePlayer(int id);
    // Server: the id of the opponent listed as `name`, listing it first (team "", nothing
    // scored) when it is not yet; -1 for an empty name. Rewrites the text only when it adds.
    int AddOpponent(const std::string& name);
    // The id of the first opponent listed as `name`, or -1. Any side.
    int FindOpponent(const std::string& name) const;
    static bool IsOpponentId(int id) { return id < -1; }
    // Builds the text from the lists and assigns it to PlayersData.
    void rewritePlayersData();
    // Rebuilds both lists from a registry text (any side). A text with fewer than six
    // sections leaves them empty; numbers that do not parse read as 0. Both are logged.
    void ReadData(std::string_view data);
    // Change hook of PlayersData.
    void OnDataChanged(const std::string& data);

    // The text for these lists.
    static std::string WriteText(const std::vector<PlayerData>& players, const std::vector<std::string>& teams);

protected:
    void Awake() override;
};
