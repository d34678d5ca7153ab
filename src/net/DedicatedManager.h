#pragma once
// Drives the session manager without a user (Korvo::dedicatedManager): opens a lobby, starts
// the match once MinimumPlayer players are in it and ready, waits for the match rules to
// report the end, disconnects everybody DisconnectTime later (each connection closed and
// acknowledged, at most kCloseWait, before the server stops), and opens a new lobby
// RestartTime after that, forever (AutoRestart).
//
// The dedicated server hosts without a client of its own, so it has no lobby player or
// connector: the lobby count is the players'. One log line per match start and end:
//   "Match started: level L, players N (names), bots B"
//   "Match ended: level L, players N, bots B, winner W, duration S s"
// The winner is the rules' to name (a team and its players in a team match); else the
// surviving player, or "none".
//
// States: lobby open (StartDedicated) → match running (GameManager.IsPlaying) → match ended
// (the rules' IsBattleEnded) → restarting (OnDisconnect) → lobby open.

#include <memory>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

class PlayerConnector;
class NetworkLobbyPlayer;
class MatchListing;

class DedicatedManager : public Component {
public:
    DedicatedManager();
    ~DedicatedManager() override;

    Ref<NetworkLobbyPlayer> CurrentPlayerLobby;
    Ref<PlayerConnector> CurrentPlayer;
    bool Online = false;  // register the match with the matchmaker at MatchmakerUrl
    std::string ServerName = "Korvo BG dedicated server";
    std::string ServerPassword;  // never logged
    int SceneStartIndex = 0;
    int MinimumPlayer = 1;
    int BotNumber = 1;
    float UpdateTime = 1.0f;
    float RestartTime = 5.0f;
    float DisconnectTime = 5.0f;
    bool AutoRestart = true;
    Ref<GameObject> LogCam;
    std::string MatchmakerUrl;
    float HeartbeatInterval = 10.0f;
    TemplateRef MatchRules;  // when set, replaces the level's own match rules (test schedules)
    // A team match's limits instead of its rules template's (negative: the template's own).
    int ScoreLimit = -1;
    float TimeLimit = -1.0f;

    double timeTmp = 0.0;
    bool isServerRestarting = false;
    bool isGameEnded = false;
    bool isStarted = false;
    Ref<GameObject> lobbyInstance;
    int matchesPlayed = 0;

    void StartDedicated();
    void OnDisconnect();
    void findAllPlayers();
    void ForceStartServer();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void LogMatchStart();
    void ApplyLimits();
    void LogMatchEnd();
    void RegisterOnline();
    void PollMatchmaker();
    std::unique_ptr<MatchListing> listing_;  // online: this server's listed match
    // Players' connections closing at the end of a match: since when (-1: not closing), and
    // how long to wait for them before the server stops anyway.
    double closingSince_ = -1.0;
    static constexpr double kCloseWait = 1.5;
    bool matchLogged_ = false;
    double matchStart_ = 0.0;
    std::string level_;
};
