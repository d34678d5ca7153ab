#pragma once
// The game's session manager (Korvo::gameNetwork), on the long-lived object of the first
// scene: the lobby-based session layer plus the game's decisions: how a game is entered
// (KorvoGameType), the lobby-to-match countdown and the begin message, what the server
// creates when the play scene loads (the level's match rules, then one character per
// waiting lobby player), late joiners, leaving, kicking, and the server-side creation
// operations every other part of the game uses to make networked objects.
//
// Server-side guarantees kept here:
//   - a connection's identity is its connection id and the user id bound to it through
//     `identities` (see PlayerIdentity); a character created for a lobby player can be
//     claimed only by that lobby player's connection;
//   - a kick sends the kick message and then drops the connection on the server;
//   - Disconnect decides by whether the server runs, not by how many are connected.
//
// Custom messages (empty bodies): kick MsgKicked (48), begin MsgBegin (49), server to one
// client. Index: settings · entering and leaving · lobby to match · creation · events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "match/PlayerSpawnInfo.h"
#include "net/KorvoGameType.h"
#include "net/PlayerIdentity.h"
#include "net/SessionPhase.h"
#include "platform/net/NetworkLobbyManager.h"

class PlayerLobby;
class MatchListing;
class MatchmakerClient;
struct MatchmakerEvent;
class CharacterSystem;
class RelayClient;
class RelayHost;
struct NetAddress;

// One match as the matchmaking service lists it.
struct MatchDescription {
    std::string networkId;
    std::string name;
    int currentSize = 0;
    int maxSize = 0;
    bool isPrivate = false;
};

class GameNetwork : public NetworkLobbyManager {
public:
    GameNetwork();
    ~GameNetwork() override;

    // ---- Settings and state ----
    bool IsDedicatedServer = false;
    std::optional<std::vector<MatchDescription>> MatchListResponse;
    std::optional<MatchDescription> MatchSelected;  // none: join by address
    TemplateRef NetworkGamePlay;                    // the level's match-rules template
    std::string HostPassword;
    // A host on a player's device shows the end of a match this long (seconds), then leads
    // everyone back to its lobby (a dedicated server's controller ends its matches itself).
    float AfterMatchTime = 10.0f;
    std::string HostNameFillter;
    std::string MatchmakerUrl;  // the matchmaking service listing and joining go to
    bool AutoStart = false;
    bool AutoReady = false;  // lobby players of this device declare themselves ready at once (headless players)
    static constexpr std::uint16_t MsgKicked = 48;
    static constexpr std::uint16_t MsgBegin = 49;
    std::string currentMatchID;
    bool isMatchMaking = false;
    std::vector<PlayerSpawnInfo> playerWaitingSpawn;
    bool startingServer = false;
    PlayerIdentity identities;  // server: who each connection is
    // Why the last client session ended ("" while none has ended): "kicked", "server full", ...
    std::string lastClientEnd;

    // ---- Session state (see SessionPhase.h) ----
    SessionPhase Phase() const { return phase_; }
    ConnectionState StateOf(ConnectionId connection) const;
    // The one way from a match back to a lobby: a dedicated server disconnects everybody (its
    // controller then opens a new lobby); a host takes everyone back to the lobby scene.
    void EndMatch();
    std::uint32_t SessionPhaseMask() const override { return PhaseBit(phase_); }

    // ---- Entering and leaving ----
    // How the main menu (and korvo's flags) enter a game: Connect JoinGame(); HostOnline and
    // HostLan HostGame(sceneStart, online or not); Single hosts as HostLan and starts the
    // countdown at once, without waiting in the lobby.
    void EnterGame(KorvoGameType type, int sceneStart);
    // Hosts level `levelindex` on this machine; online, the match is also listed with the
    // matchmaker at MatchmakerUrl (named matchName, private with HostPassword) and kept
    // listed by its heartbeat, and the players it admits come in through its relay (a
    // dedicated server's controller lists its own lobbies).
    void HostGame(int levelindex, bool online);
    // By address when no match is selected; else through the matchmaker: a public match at
    // once, a private one after the password prompt (PopUpPassword) is confirmed.
    void JoinGame();
    // Hosts `levelindex` for this machine's player alone: listening on 127.0.0.1 only, with
    // room for one remote peer at most; the open settings come back when the host stops.
    void HostAlone(int levelindex);
    // Asks the matchmaker for page 0 of the matches (at most 50, named with HostNameFillter,
    // private ones included); the reply fills MatchListResponse and logs the list.
    void FindInternetMatch();
    void MatchSelect(const MatchDescription& match);
    // Finds the listed match named `name` in the matchmaker's list at `url` (asking again a
    // few times while it is not listed yet) and joins it with `password`, as a player picks
    // it from the match list; none found ends the attempt with "Unable to connect".
    void JoinListedByName(const std::string& url, const std::string& name, const std::string& password);
    // Asks the matchmaker at `url` to join the selected match with `password`. A refusal
    // (a wrong password too) logs "Unable to connect" and ends the attempt (lastClientEnd).
    // Accepted, the client opens its socket, presents the join token to the relay and,
    // once admitted, connects through the relay as if it were the host ("Connected!");
    // joiningMatch stays true until then.
    void JoinListedMatch(const std::string& url, const std::string& password);
    // Server: opens this host's side of the listed match `matchId` on `relay`, so that the
    // players the matchmaker admits reach it through the relay (kept until the server stops).
    bool HostThroughRelay(const NetAddress& relay, const std::string& matchId, const std::string& hostToken);
    bool RelayRegistered() const;
    void DestroyMatch();
    void LeaveMatch();
    void Disconnect();
    // Sets the port when `port` is 1..65535; false (port unchanged) otherwise.
    bool SetPort(int port);

    // ---- Lobby to match ----
    bool StartServerGame();
    void ServerCountdownCoroutine();
    void AssignPlayersToSpawn(const std::vector<PlayerLobby*>& players);
    int GetLobbyPlayerCount() const { return LobbyPlayerCount(); }
    bool IsOnLobby(const std::string& scenename) const;
    void KickPlayer(ConnectionId connection);
    void Begin(ConnectionId connection);
    void RemovePlayer(PlayerLobby& player);
    void SetServerInfo(const std::string& status, const std::string& host);
    void OnPlayersNumberModified(int) {}
    std::vector<PlayerLobby*> LobbyPlayers() const;

    // ---- Server-side creation ----
    GameObject* RequestSpawnObject(const TemplateRef& templ, const Vector3& position, const Quaternion& rotation);
    GameObject* RequestSpawnItem(const TemplateRef& templ, int numtag, int num, const Vector3& position,
                                 const Quaternion& rotation);
    GameObject* RequestSpawnBackpack(const TemplateRef& templ, const std::string& backpackdata, const Vector3& position,
                                     const Quaternion& rotation);
    GameObject* RequestSpawnPlayerObject(const Vector3& position, int connectid, const std::string& userid,
                                         const std::string& usename, int characterindex, const std::string& characterkey,
                                         std::uint8_t team, int spawnpoint);
    GameObject* RequestSpawnPlayer(const Vector3& position, int connectid, const std::string& userid,
                                   const std::string& usename, int characterindex, const std::string& characterkey,
                                   std::uint8_t team, int spawnpoint, ConnectionId connection);
    // Hands the unowned character made for `connection`'s lobby player with `userID` to it.
    // `connectID` is the client's word and is not used: the character gets `connection`.
    GameObject* RequestAuthorizedCharacter(const std::string& userID, int connectID, ConnectionId connection);
    // The connection a lobby-spawned character is reserved for, or -1.
    std::int64_t ReservedFor(const CharacterSystem& character) const;

    // The session manager of the current world as a GameNetwork, or null.
    static GameNetwork* Instance();

protected:
    void Awake() override;
    void Update() override;
    void OnStartHost() override;
    void OnStopHost() override;
    void OnStopServer() override;
    void OnStartServer() override;
    void OnStopClient() override;
    void OnClientConnect(ConnectionId connection) override;
    void OnClientDisconnect(ConnectionId connection) override;
    void OnClientError(ConnectionId connection, int errorCode) override;
    void OnServerConnect(ConnectionId connection) override;
    void OnServerDisconnect(ConnectionId connection) override;
    void OnServerAddPlayer(ConnectionId connection) override;
    void OnServerSceneChanged(const std::string& sceneName) override;
    GameObject* OnLobbyServerCreateLobbyPlayer(ConnectionId connection) override;
    void OnLobbyServerPlayerRemoved(ConnectionId connection) override;
    void OnLobbyServerDisconnect(ConnectionId connection) override;
    void OnLobbyServerPlayersReady() override;
    void OnLobbyClientSceneChanged(ConnectionId connection) override;
    bool OnLobbyServerSceneLoadedForPlayer(GameObject* lobbyPlayer, GameObject* gamePlayer) override;

private:
    void RefreshLobbyPlayers();
    void CountdownStep();
    void SpawnMatchRules();
    void SpawnWaitingPlayers();
    static void ToServerLog(const std::string& text);

    void SetPhase(SessionPhase phase);
    SessionPhase phase_ = SessionPhase::Lobby;
    bool countingDown_ = false;
    bool assignAtBegin_ = false;  // Single: the waiting players are listed when the countdown ends
    double countdownRemaining_ = 0.0;
    int countdownShown_ = 1;
    struct PendingKick {
        ConnectionId connection;
        double at;
    };
    std::vector<PendingKick> pendingKicks_;
    std::unordered_map<NetworkId, std::int64_t> reserved_;  // lobby-spawned character -> its connection
    std::unique_ptr<MatchmakerClient> matchmaker_;
    std::string matchmakerUrlInUse_;
    std::unique_ptr<RelayHost> relayHost_;
    std::unique_ptr<RelayClient> relayClient_;
    bool relayRegisteredLogged_ = false;
    void UpdateRelay();
    MatchmakerClient& Matchmaker(const std::string& url);
    void OnMatchmakerEvent(const MatchmakerEvent& e);
    void OnMatchJoined(const MatchmakerEvent& e);
    void OnMatchList(const MatchmakerEvent& e);
    void FailJoin(const std::string& why);
    std::unique_ptr<MatchListing> listing_;  // a player's own device hosting online
    // Playing alone: the settings the host had before it was closed to this machine, put
    // back when the session stops.
    struct OpenSettings {
        std::string bindAddress;
        int maxConnections = 0;
        int maxConnectionsPerAddress = 0;
    };
    std::optional<OpenSettings> aloneRestore_;
    double afterMatchSince_ = -1.0;
    struct FindByName {
        std::string name, password;
        int triesLeft = 0;
        double retryAt = -1.0;
    };
    std::optional<FindByName> finding_;
public:
    bool joiningMatch = false;  // a matchmaker join is waiting for its answer
};
