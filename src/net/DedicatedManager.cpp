#include "net/DedicatedManager.h"

#include <cmath>

#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "core/ServerLog.h"
#include "match/DeathMatchGamePlay.h"
#include "match/NetworkGameplayManager.h"
#include "match/PlayerManager.h"
#include "match/SpectreCamera.h"
#include "net/GameNetwork.h"
#include "net/MatchListing.h"
#include "net/PlayerConnector.h"
#include "net/PlayerLobby.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {

void ToServerLog(const std::string& text) {
    if (ServerLog* log = ServerLog::instance()) log->Log(text);
}

}  // namespace

DedicatedManager::DedicatedManager() = default;
DedicatedManager::~DedicatedManager() = default;

void DedicatedManager::Start() {
    Korvo::dedicatedManager().Set(this, this);
    StartDedicated();
}

void DedicatedManager::OnDestroy() { listing_.reset(); }

void DedicatedManager::StartDedicated() {
    if (GameObject* old = lobbyInstance.Get()) world().Destroy(old);
    GameNetwork* network = GameNetwork::Instance();
    if (!network) {
        Log::Error("Dedicated server: the scene has no GameNetwork");
        return;
    }
    GameObject* instance = world().CreateObject("LobbyInstance");
    world().DontDestroyOnLoad(instance);
    lobbyInstance.Reset(instance);
    network->IsDedicatedServer = true;
    network->matchName = ServerName;
    network->HostPassword = ServerPassword;
    if (GameManager* game = Korvo::gameManager().Get()) {
        game->BotNumber = BotNumber;
        game->IsPlaying = false;
    }
    isServerRestarting = isGameEnded = isStarted = false;
    matchLogged_ = false;
    network->HostGame(SceneStartIndex, Online);
    if (!MatchRules.empty()) network->NetworkGamePlay = MatchRules;
    if (!network->isServerActive()) {
        Log::Error("Dedicated server: could not host on port " + std::to_string(network->networkPort));
        world().RequestQuit();
        return;
    }
    // A new lobby is the lobby scene, with nothing of the last match left; clients that join
    // meanwhile are sent there too.
    if (!network->lobbyScene.empty() && world().ActiveSceneName() != network->lobbyScene)
        network->ServerChangeScene(network->lobbyScene);
    if (const LevelPreset* preset = Korvo::levelManager() ? Korvo::levelManager()->GetLevel(SceneStartIndex) : nullptr)
        level_ = preset->SceneName;
    if (Online) {
        RegisterOnline();
        ToServerLog("Starting new lobby on the relay matchmaker : " + MatchmakerUrl);
    } else {
        ToServerLog("Starting new lobby on Local network : " + network->networkAddress);
    }
    Log::Info("Lobby open on port " + std::to_string(network->ServerPort()) + " for level " + level_ + ", " +
              std::to_string(MinimumPlayer) + " player(s) needed");
    timeTmp = world().time();
}

void DedicatedManager::OnDisconnect() {
    if (!enabled()) return;
    if (GameManager* game = Korvo::gameManager().Get()) game->IsPlaying = false;
    Log::Info("Server disconnected, Restarting..");
    isServerRestarting = true;
    timeTmp = world().time();
    ToServerLog("Stopped Host.");
    // The listed match goes a moment later, after the disconnect its players are sent.
    if (listing_) listing_->DestroySoon(world().time());
}

void DedicatedManager::findAllPlayers() {
    if (GameNetwork* network = GameNetwork::Instance()) network->AssignPlayersToSpawn(network->LobbyPlayers());
}

void DedicatedManager::ForceStartServer() {
    ToServerLog("Force start match");
    findAllPlayers();
    if (GameNetwork* network = GameNetwork::Instance()) network->ServerCountdownCoroutine();
}

void DedicatedManager::LogMatchStart() {
    GameNetwork* network = GameNetwork::Instance();
    std::string names;
    int players = 0;
    if (network)
        for (const PlayerSpawnInfo& info : network->playerWaitingSpawn) {
            names += (players++ ? ", " : "") + info.PlayerName;
        }
    const int bots = Korvo::gameManager() ? Korvo::gameManager()->BotNumber : 0;
    matchStart_ = world().time();
    ApplyLimits();
    Log::Info("Match started: level " + level_ + ", players " + std::to_string(players) + " (" + names + "), bots " +
              std::to_string(bots));
}

void DedicatedManager::ApplyLimits() {
    auto* rules = dynamic_cast<DeathMatchGamePlay*>(Korvo::NetworkGameplay().Get());
    if (!rules) return;
    if (ScoreLimit >= 0) rules->ScoreLimit = ScoreLimit;
    if (TimeLimit >= 0.0f) rules->TimeLimit = TimeLimit;
    const std::string points = rules->ScoreLimit > 0 ? std::to_string(rules->ScoreLimit) + " points" : "none";
    const int seconds = static_cast<int>(rules->TimeLimit);
    const std::string time = seconds > 0 ? std::to_string(seconds) + " s" : "none";
    Log::Info("Team match limits: " + points + ", " + time);
}

void DedicatedManager::LogMatchEnd() {
    int players = 0;
    std::string winner = "none";
    for (CharacterSystem* c : world().FindObjectsOfType<CharacterSystem>(true)) {
        if (c->UserID.Get().empty()) continue;
        ++players;
        if (c->HP.Get() > 0) winner = c->UserName.Get();
    }
    if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get())
        if (std::string named = rules->WinnerSummary(); !named.empty()) winner = named;
    const int bots = Korvo::gameManager() ? Korvo::gameManager()->BotNumber : 0;
    const long duration = std::lround(world().time() - matchStart_);
    ++matchesPlayed;
    Log::Info("Match ended: level " + level_ + ", players " + std::to_string(players) + ", bots " + std::to_string(bots) +
              ", winner " + winner + ", duration " + std::to_string(duration) + " s");
}

void DedicatedManager::RegisterOnline() {
    if (MatchmakerUrl.empty()) {
        Log::Warning("Dedicated server: online without a matchmaker address; the lobby is on the local network only");
        return;
    }
    if (!listing_) listing_ = std::make_unique<MatchListing>(MatchmakerUrl);
    listing_->HeartbeatInterval = HeartbeatInterval;
    GameNetwork* network = GameNetwork::Instance();
    listing_->Create(ServerName, network ? network->maxConnections : 0, ServerPassword, world().time());
}

void DedicatedManager::PollMatchmaker() {
    if (listing_) listing_->Poll(world().time());
}

void DedicatedManager::Update() {
    PollMatchmaker();
    GameNetwork* network = GameNetwork::Instance();
    GameManager* game = Korvo::gameManager().Get();
    if (!network || !game) return;
    const double now = world().time();
    if (game->IsPlaying) {
        if (!matchLogged_) {
            matchLogged_ = true;
            LogMatchStart();
        }
        // The session manager owns the phases: its "after the match" is the rules' end.
        if (network->isServerActive() && network->Phase() == SessionPhase::AfterMatch) {
            if (!isGameEnded) {
                Log::Info("Game is over");
                ToServerLog("Match is over");
                LogMatchEnd();
                isGameEnded = true;
                timeTmp = now;
            } else if (!isServerRestarting && now >= timeTmp + DisconnectTime) {
                // The players' connections close first, acknowledged, then the server stops.
                if (closingSince_ < 0.0) {
                    network->CloseRemoteConnections();
                    closingSince_ = now;
                }
                if (network->Connections().empty() || now >= closingSince_ + kCloseWait) {
                    network->EndMatch();
                    Log::Info("Stop host!");
                    isServerRestarting = true;
                    timeTmp = now;
                    closingSince_ = -1.0;
                }
            }
        }
        if (PlayerManager* players = Korvo::playerManager().Get())
            if (SpectreCamera* spectre = players->Spectre.Get()) world().Destroy(&spectre->gameObject());
        return;
    }
    if (isServerRestarting) {
        if (now < timeTmp + RestartTime) return;
        if (AutoRestart) {
            Log::Info("Restart!");
            StartDedicated();
            isServerRestarting = false;
            ToServerLog("Restart hosting..");
        } else {
            ToServerLog("No restart");
        }
        timeTmp = now;
        return;
    }
    if (now <= timeTmp + UpdateTime) return;
    const int players = network->GetLobbyPlayerCount();
    if (players >= MinimumPlayer && network->IsOnLobby("") && !isStarted && network->isServerActive()) {
        Log::Info("Start Server");
        findAllPlayers();
        isStarted = network->StartServerGame();
    }
    timeTmp = now;
}

KORVO_COMPONENT(DedicatedManager, Field("Online", &DedicatedManager::Online), Field("ServerName", &DedicatedManager::ServerName),
                Field("SceneStartIndex", &DedicatedManager::SceneStartIndex),
                Field("MinimumPlayer", &DedicatedManager::MinimumPlayer), Field("BotNumber", &DedicatedManager::BotNumber),
                Field("UpdateTime", &DedicatedManager::UpdateTime), Field("RestartTime", &DedicatedManager::RestartTime),
                Field("DisconnectTime", &DedicatedManager::DisconnectTime), Field("AutoRestart", &DedicatedManager::AutoRestart),
                Field("MatchRules", &DedicatedManager::MatchRules))
