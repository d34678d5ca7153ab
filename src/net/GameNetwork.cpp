#include "net/GameNetwork.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "core/LevelManager.h"
#include "core/ServerLog.h"
#include "items/ItemBackpack.h"
#include "items/ItemData.h"
#include "match/NetworkGameplayManager.h"
#include "match/PlayerManager.h"
#include "net/DedicatedManager.h"
#include "net/LobbyHook.h"
#include "net/MatchListing.h"
#include "net/PlayerLobby.h"
#include "net/PopUpPassword.h"
#include "ui/Popup.h"
#include "platform/log/Log.h"
#include "platform/net/MatchmakerClient.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetWriter.h"
#include "platform/net/RelayClient.h"
#include "platform/net/RelayHost.h"
#include "platform/net/RelayMessage.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

GameNetwork::GameNetwork() = default;
GameNetwork::~GameNetwork() = default;

GameNetwork* GameNetwork::Instance() { return dynamic_cast<GameNetwork*>(NetworkManager::singleton()); }

void GameNetwork::ToServerLog(const std::string& text) {
    if (ServerLog* log = ServerLog::instance()) log->Log(text);
}

void GameNetwork::Awake() {
    NetworkLobbyManager::Awake();
    Korvo::gameNetwork().Set(this, this);
}

// ============================================================================
// Session state
// ============================================================================

void GameNetwork::SetPhase(SessionPhase phase) {
    if (phase == phase_) return;
    Log::Info(std::string("Session phase: ") + SessionPhaseName(phase_) + " -> " + SessionPhaseName(phase));
    phase_ = phase;
}

ConnectionState GameNetwork::StateOf(ConnectionId connection) const {
    const auto open = Connections();
    if (std::find(open.begin(), open.end(), connection) == open.end()) return ConnectionState::Connected;
    if (!IsReady(connection)) return ConnectionState::LoadingScene;
    for (CharacterSystem* c : world().FindObjectsOfType<CharacterSystem>())
        if (c->connectionToClient() == static_cast<std::int64_t>(connection))
            return c->HP.Get() > 0 ? ConnectionState::Playing : ConnectionState::Spectating;
    return ConnectionState::Ready;
}

void GameNetwork::EndMatch() {
    if (!isServerActive() || phase_ == SessionPhase::Lobby) return;
    if (IsDedicatedServer) {
        Disconnect();
        return;
    }
    for (PlayerLobby* p : LobbyPlayers()) p->readyToBegin = false;
    SetPhase(SessionPhase::Lobby);
    if (!lobbyScene.empty()) ServerChangeScene(lobbyScene);
}

// ============================================================================
// Entering and leaving
// ============================================================================

void GameNetwork::HostGame(int levelindex, bool online) {
    LevelManager* levels = Korvo::levelManager().Get();
    const LevelPreset* preset = levels ? levels->GetLevel(levelindex) : nullptr;
    if (!preset) return;
    playScene = preset->SceneName;
    isMatchMaking = online;
    startingServer = false;
    NetworkGamePlay = preset->GamePlayObject;
    // A dedicated server has no player of its own. Online, the match is also registered with
    // the matchmaker (the dedicated-server controller does it and keeps its heartbeat); the
    // session itself is hosted on this machine's port either way.
    // Every relayed player arrives from the relay's address, so the transport lets that many
    // share one address; the usual limit still holds for direct peers (OnServerConnect).
    const int perAddress = maxConnectionsPerAddress;
    if (online) maxConnectionsPerAddress = std::max(maxConnectionsPerAddress, maxConnections);
    // The players gather in the lobby scene, the host's own player too: the host is there
    // before it hosts, so its own player joins once (a dedicated server's controller sends
    // its lobbies there itself).
    if (!IsDedicatedServer && !lobbyScene.empty() && world().ActiveSceneName() != lobbyScene) world().LoadScene(lobbyScene);
    if (IsDedicatedServer) StartServer();
    else StartHost();
    maxConnectionsPerAddress = perAddress;
    Log::Info("Host game Max" + std::to_string(maxConnections));
    if (!online || IsDedicatedServer || !isServerActive()) return;
    if (MatchmakerUrl.empty()) {
        Log::Warning("Hosting online without a matchmaker address; the match is on the local network only");
        return;
    }
    if (!listing_) listing_ = std::make_unique<MatchListing>(MatchmakerUrl);
    listing_->Create(matchName, maxConnections, HostPassword, world().time());
    Log::Info("Listing the match \"" + matchName + "\" with the matchmaker " + MatchmakerUrl);
}

void GameNetwork::EnterGame(KorvoGameType type, int sceneStart) {
    switch (type) {
        case KorvoGameType::Connect:
            Log::Info("Menu select > Connect Game");
            JoinGame();
            return;
        case KorvoGameType::HostOnline:
            Log::Info("Menu select > Host Game Online");
            HostGame(sceneStart, true);
            return;
        case KorvoGameType::HostLan:
            Log::Info("Menu select > Host Game");
            HostGame(sceneStart, false);
            return;
        case KorvoGameType::Single:
            Log::Info("Menu select > Single Game");
            HostAlone(sceneStart);
            if (!isServerActive()) return;
            // The host's own player has not told its name and id yet: it is listed to get its
            // character when the countdown ends, as the lobby's start button lists everyone.
            assignAtBegin_ = true;
            StartServerGame();
            return;
    }
}

void GameNetwork::HostAlone(int levelindex) {
    if (!isServerActive() && !aloneRestore_) {
        aloneRestore_ = OpenSettings{bindAddress, maxConnections, maxConnectionsPerAddress};
        bindAddress = "127.0.0.1";
        maxConnections = 1;
        maxConnectionsPerAddress = 1;
    }
    HostGame(levelindex, false);
    // Nobody has to find a game played alone by its port: when the usual one could not be
    // listened on (another program, a second copy of the game) any free one does. Only the
    // listening is tried again: the rest of the hosting (the level, the lobby) is done.
    const LevelManager* levels = Korvo::levelManager().Get();
    if (!isServerActive() && networkPort != 0 && levels && levels->GetLevel(levelindex)) {
        const int usual = networkPort;
        networkPort = 0;
        StartHost();
        networkPort = usual;
        if (NetTransport* server = ServerTransport(); server && isServerActive())
            Log::Warning("UDP port " + std::to_string(usual) + " is taken: the game played alone is hosted on port " +
                         std::to_string(server->ListenPort()));
    }
    if (!isServerActive() && aloneRestore_) {
        bindAddress = aloneRestore_->bindAddress;
        maxConnections = aloneRestore_->maxConnections;
        maxConnectionsPerAddress = aloneRestore_->maxConnectionsPerAddress;
        aloneRestore_.reset();
    }
}

void GameNetwork::OnServerConnect(ConnectionId connection) {
    NetworkLobbyManager::OnServerConnect(connection);
    if (connection == kLocalConnectionId) return;
    const std::string address = AddressOf(connection);
    if (address.empty() || address == "local") return;
    const bool relayed = relayHost_ && relayHost_->IsRelayedPeer(address);
    // The matchmaker checks the password of a listed match, and only its admission leads
    // through the relay: a direct connect would pass by the check, so it is refused.
    if (isMatchMaking && !HostPassword.empty() && !relayed) {
        Kick(connection, "the match has a password: join it through the matchmaker");
        return;
    }
    // The transport's own per-address limit was raised for the relay's address only.
    if (isMatchMaking && !relayed) {
        const std::string host = address.substr(0, address.rfind(':'));
        int same = 0;
        for (ConnectionId other : Connections()) {
            if (other == connection || other == kLocalConnectionId) continue;
            const std::string a = AddressOf(other);
            if (a.substr(0, a.rfind(':')) == host && !(relayHost_ && relayHost_->IsRelayedPeer(a))) ++same;
        }
        if (same >= std::max(1, maxConnectionsPerAddress)) {
            Kick(connection, "too many connections from this address");
        }
    }
}

void GameNetwork::JoinGame() {
    if (!MatchSelected) {
        StartClient();
        Log::Info("Connecting to IP : " + networkAddress);
        return;
    }
    if (!MatchSelected->isPrivate) {
        JoinListedMatch(MatchmakerUrl, "");
        return;
    }
    Log::Info("Need password");
    if (PopUpPassword* prompt = world().FindObjectOfType<PopUpPassword>(true)) {
        prompt->gameObject().SetActive(true);
        prompt->Ask(
            [this, prompt](const std::string& password) {
                prompt->gameObject().SetActive(false);
                JoinListedMatch(MatchmakerUrl, password);
            },
            [this, prompt] {
                LeaveMatch();
                prompt->gameObject().SetActive(false);
            });
    }
    Log::Info("Connecting to matchMaker");
}

MatchmakerClient& GameNetwork::Matchmaker(const std::string& url) {
    if (!matchmaker_ || url != matchmakerUrlInUse_) {
        matchmaker_ = std::make_unique<MatchmakerClient>(MatchmakerClientSettings(url));
        matchmaker_->SetEventHandler([this](const MatchmakerEvent& e) { OnMatchmakerEvent(e); });
        matchmakerUrlInUse_ = url;
    }
    return *matchmaker_;
}

void GameNetwork::OnMatchmakerEvent(const MatchmakerEvent& e) {
    if (e.kind == MatchmakerRequestKind::Join) OnMatchJoined(e);
    else if (e.kind == MatchmakerRequestKind::List) OnMatchList(e);
}

void GameNetwork::FindInternetMatch() {
    MatchListResponse.reset();
    Matchmaker(MatchmakerUrl).ListMatches(0, 50, HostNameFillter, true);
}

void GameNetwork::OnMatchList(const MatchmakerEvent& e) {
    if (!e.success) {
        Log::Error("Couldn't connect to match maker");
        if (finding_) {
            finding_.reset();
            FailJoin("no match list from the matchmaker");
        }
        return;
    }
    std::vector<MatchDescription> list;
    for (const MatchmakerMatch& m : e.matches)
        list.push_back({m.id, m.name, m.current, m.size, m.isPrivate});
    MatchListResponse = list;
    if (finding_) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const MatchDescription& m) { return m.name == finding_->name; });
        if (found != list.end()) {
            const std::string password = finding_->password;
            finding_.reset();
            Log::Info("Found the listed match \"" + found->name + "\" " + std::to_string(found->currentSize) + "/" +
                      std::to_string(found->maxSize) + (found->isPrivate ? " (private)" : ""));
            MatchSelect(*found);
            JoinListedMatch(MatchmakerUrl, password);
        } else if (--finding_->triesLeft <= 0) {
            const std::string name = finding_->name;
            finding_.reset();
            FailJoin("no listed match named \"" + name + "\"");
        } else {
            finding_->retryAt = world().time() + 0.5;  // the host may not be listed yet
        }
    }
    if (list.empty()) {
        Log::Info("No matches in requested room!");
        return;
    }
    Log::Info("Server lists ");
    for (const MatchDescription& m : list)
        Log::Info("Game " + m.name + " " + std::to_string(m.currentSize) + "/" + std::to_string(m.maxSize) +
                  " (Private)" + (m.isPrivate ? "True" : "False"));
}

void GameNetwork::JoinListedByName(const std::string& url, const std::string& name, const std::string& password) {
    MatchmakerUrl = url;
    HostNameFillter = name;
    finding_ = FindByName{name, password, 20, -1.0};
    joiningMatch = true;  // until the match is found and joined, or given up
    lastClientEnd.clear();
    FindInternetMatch();
}

void GameNetwork::MatchSelect(const MatchDescription& match) {
    MatchSelected = match;
    currentMatchID = match.networkId;
}

void GameNetwork::JoinListedMatch(const std::string& url, const std::string& password) {
    if (!MatchSelected) return;
    MatchmakerUrl = url;
    joiningMatch = true;
    lastClientEnd.clear();
    // The password goes to the service only; the log says that one was given, never what.
    if (!password.empty()) Log::Info("Access with Password");
    Matchmaker(url).JoinMatch(MatchSelected->networkId, password);
    Log::Info("Connecting to matchMaker");
}

void GameNetwork::OnMatchJoined(const MatchmakerEvent& e) {
    Log::Info(std::string("Connecting success ") + (e.success ? "True" : "False") + " " + e.error + " " + e.matchId);
    if (!joiningMatch) return;  // the attempt was given up meanwhile
    if (!e.success) {
        FailJoin(e.error.empty() ? std::string("refused") : e.error);
        return;
    }
    std::uint64_t matchId = 0;
    RelayToken token{};
    if (!RelayMessage::ParseMatchId(MatchSelected ? MatchSelected->networkId : e.matchId, matchId) ||
        !RelayMessage::ParseToken(e.token, token)) {
        FailJoin("the matchmaker's answer names no match or token");
        return;
    }
    if (isClientActive()) StopClient();
    lastClientEnd.clear();
    if (!OpenClient()) {
        FailJoin("no client socket");
        return;
    }
    // The relay hooks look the transport up each time, so they never outlive it.
    RelayHooks hooks;
    hooks.send = [this](const NetAddress& to, std::span<const std::uint8_t> bytes) {
        if (NetTransport* t = ClientTransport()) t->SendRawDatagram(to, bytes);
    };
    hooks.setHandler = [this](RelayDatagramHandler handler) {
        if (NetTransport* t = ClientTransport()) t->SetRawDatagramHandler(std::move(handler));
    };
    relayClient_ = std::make_unique<RelayClient>(std::move(hooks), e.relayAddress, matchId, token);
    Log::Info("Joining through the relay " + e.relayAddress.ToString());
}

void GameNetwork::FailJoin(const std::string& why) {
    Log::Info("Unable to connect");
    relayClient_.reset();
    if (isClientActive()) StopClient();
    lastClientEnd = "Unable to connect: " + why;
    joiningMatch = false;
    // The player hears of it on the screen too, when the screen has a pop-up manager.
    if (Popup* pop = Popup::Pop()) pop->Asking(Localization::Get("PopupUnableToConnect"), nullptr, [] {});
}

bool GameNetwork::HostThroughRelay(const NetAddress& relay, const std::string& matchId, const std::string& hostToken) {
    NetTransport* server = ServerTransport();
    std::uint64_t id = 0;
    RelayToken token{};
    if (!server || relay.port == 0 || !RelayMessage::ParseMatchId(matchId, id) ||
        !RelayMessage::ParseToken(hostToken, token)) {
        Log::Warning("Cannot host through the relay: no server, relay address, match or token");
        return false;
    }
    RelayHooks hooks;
    hooks.send = [this](const NetAddress& to, std::span<const std::uint8_t> bytes) {
        if (NetTransport* t = ServerTransport()) t->SendRawDatagram(to, bytes);
    };
    hooks.setHandler = [this](RelayDatagramHandler handler) {
        if (NetTransport* t = ServerTransport()) t->SetRawDatagramHandler(std::move(handler));
    };
    relayHost_ = std::make_unique<RelayHost>(std::move(hooks), relay, id, token);
    relayRegisteredLogged_ = false;
    Log::Info("Hosting match " + matchId + " through the relay " + relay.ToString());
    return true;
}

bool GameNetwork::RelayRegistered() const {
    return relayHost_ && relayHost_->GetState() == RelayHost::State::Registered;
}

void GameNetwork::UpdateRelay() {
    const auto now = std::chrono::steady_clock::now();
    if (relayHost_) {
        relayHost_->Update(now);
        if (!relayRegisteredLogged_ && relayHost_->GetState() != RelayHost::State::Registering) {
            relayRegisteredLogged_ = true;
            if (relayHost_->GetState() == RelayHost::State::Registered) Log::Info("Registered with the relay");
            else Log::Error(std::string("The relay refused this host: ") + RelayMessage::RefusalName(relayHost_->Refusal()));
        }
    }
    // The admission ends inside the transport's receive path; its outcome is acted on here.
    if (!relayClient_ || !joiningMatch) return;
    relayClient_->Update(now);
    switch (relayClient_->GetState()) {
        case RelayClient::State::Joining: return;
        case RelayClient::State::Admitted: {
            const NetAddress relay = relayClient_->Relay();
            joiningMatch = false;
            if (!ConnectClient(relay)) {
                FailJoin("cannot connect to the relay");
                return;
            }
            networkAddress = relay.ToString();
            Log::Info("Connected!");
            return;
        }
        case RelayClient::State::Refused:
            FailJoin(std::string("the relay refused: ") + RelayMessage::RefusalName(relayClient_->Refusal()));
            return;
        case RelayClient::State::TimedOut: FailJoin("the relay did not admit this client in time"); return;
    }
}

void GameNetwork::DestroyMatch() {
    if (!isMatchMaking) StopHost();
    else {
        Log::Info("On Destroy match");
        StopHost();
    }
}

void GameNetwork::LeaveMatch() {
    MatchSelected.reset();
    StopClient();
}

void GameNetwork::Disconnect() {
    MatchSelected.reset();
    // A dedicated server without remote players is still hosting: decide by the server.
    if (!isServerActive()) StopClient();
    else if (isHost()) StopHost();
    else {
        StopServer();
        OnStopHost();
    }
}

bool GameNetwork::SetPort(int port) {
    if (port < 1 || port > 65535) return false;
    networkPort = port;
    return true;
}

// ============================================================================
// Lobby to match
// ============================================================================

std::vector<PlayerLobby*> GameNetwork::LobbyPlayers() const {
    std::vector<PlayerLobby*> players;
    for (auto& slot : lobbySlots)
        if (auto* p = dynamic_cast<PlayerLobby*>(slot.Get())) players.push_back(p);
    return players;
}

void GameNetwork::AssignPlayersToSpawn(const std::vector<PlayerLobby*>& players) {
    playerWaitingSpawn.clear();
    for (PlayerLobby* p : players) {
        if (!p || p->PlayerID.Get().empty()) continue;
        PlayerSpawnInfo info;
        info.UserID = p->PlayerID.Get();
        info.PlayerName = p->playerName.Get();
        info.CharacterIndex = p->CharacterIndex.Get();
        info.PlayerTeam = p->playerTeam.Get();
        info.CharacterKey = "";
        info.ConnectionID = p->connectionToClient();
        playerWaitingSpawn.push_back(std::move(info));
    }
}

bool GameNetwork::StartServerGame() {
    bool ready = true;
    for (auto& slot : lobbySlots)
        if (NetworkLobbyPlayer* p = slot.Get(); p && !p->readyToBegin.Get()) {
            Log::Info("Can't Start!, Someone is not ready");
            ready = false;
        }
    if (ready && !startingServer) ServerCountdownCoroutine();
    return ready;
}

void GameNetwork::ServerCountdownCoroutine() {
    if (countingDown_) return;
    startingServer = true;
    countingDown_ = true;
    countdownRemaining_ = 1.0;
    countdownShown_ = 1;
}

void GameNetwork::CountdownStep() {
    countdownRemaining_ -= world().deltaTime();
    const int n = static_cast<int>(std::floor(countdownRemaining_));
    if (n != countdownShown_) {
        countdownShown_ = n;
        ToServerLog("Starting match.." + std::to_string(n));
        for (PlayerLobby* p : LobbyPlayers()) p->Send(&PlayerLobby::RpcUpdateCountdown, n);
    }
    if (countdownRemaining_ > 0.0) return;
    countingDown_ = false;
    if (assignAtBegin_) {
        assignAtBegin_ = false;
        AssignPlayersToSpawn(LobbyPlayers());
    }
    for (PlayerLobby* p : LobbyPlayers()) {
        p->Send(&PlayerLobby::RpcUpdateCountdown, 0);
        if (p->connectionToClient() >= 0) Begin(static_cast<ConnectionId>(p->connectionToClient()));
    }
    startingServer = false;
    // Nobody assigned the lobby to spawn points (a game played alone starts without the lobby
    // screen): every lobby player with an identity plays.
    if (playerWaitingSpawn.empty()) AssignPlayersToSpawn(LobbyPlayers());
    SetPhase(SessionPhase::Loading);
    if (!playScene.empty()) ServerChangeScene(playScene);
}

void GameNetwork::Update() {
    if (matchmaker_) matchmaker_->Poll();
    UpdateRelay();
    if (listing_) listing_->Poll(world().time());
    if (finding_ && finding_->retryAt >= 0.0 && world().time() >= finding_->retryAt) {
        finding_->retryAt = -1.0;
        FindInternetMatch();
    }
    if (countingDown_) CountdownStep();
    if (phase_ == SessionPhase::InMatch)
        if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get(); rules && rules->IsBattleEnded)
            SetPhase(SessionPhase::AfterMatch);
    const double now = world().time();
    if (phase_ != SessionPhase::AfterMatch || IsDedicatedServer || !isServerActive()) afterMatchSince_ = -1.0;
    else if (afterMatchSince_ < 0.0) afterMatchSince_ = now;
    else if (now >= afterMatchSince_ + AfterMatchTime) {
        afterMatchSince_ = -1.0;
        Log::Info("The match is over: back to the lobby");
        EndMatch();
    }
    for (auto it = pendingKicks_.begin(); it != pendingKicks_.end();) {
        if (now < it->at) {
            ++it;
            continue;
        }
        Kick(it->connection, "kicked by the host");
        it = pendingKicks_.erase(it);
    }
}

bool GameNetwork::IsOnLobby(const std::string& scenename) const {
    const std::string& name = scenename.empty() ? world().ActiveSceneName() : scenename;
    return name == lobbyScene;
}

void GameNetwork::KickPlayer(ConnectionId connection) {
    SendToClient(connection, MsgKicked, NetWriter());
    // The client closes on the message; the server drops it a moment later in any case, so
    // a client that ignores the message is gone as well.
    pendingKicks_.push_back({connection, world().time() + 0.25});
}

void GameNetwork::Begin(ConnectionId connection) { SendToClient(connection, MsgBegin, NetWriter()); }

void GameNetwork::RemovePlayer(PlayerLobby& player) { player.RemovePlayer(); }

void GameNetwork::SetServerInfo(const std::string& status, const std::string& host) {
    Log::Info("Received server info " + status + " " + host);
}

// ============================================================================
// Server-side creation
// ============================================================================

GameObject* GameNetwork::RequestSpawnObject(const TemplateRef& templ, const Vector3& position, const Quaternion& rotation) {
    if (!isServerActive() || templ.empty()) return nullptr;
    GameObject* object = world().Instantiate(templ, position, rotation);
    if (object) Spawn(object);
    return object;
}

GameObject* GameNetwork::RequestSpawnItem(const TemplateRef& templ, int numtag, int num, const Vector3& position,
                                          const Quaternion& rotation) {
    if (!isServerActive() || templ.empty()) return nullptr;
    GameObject* object = world().Instantiate(templ, position, rotation);
    if (!object) return nullptr;
    if (auto* item = object->GetComponent<ItemData>()) item->SetupDrop(numtag, num);
    Spawn(object);
    return object;
}

GameObject* GameNetwork::RequestSpawnBackpack(const TemplateRef& templ, const std::string& backpackdata,
                                              const Vector3& position, const Quaternion& rotation) {
    if (!isServerActive() || templ.empty()) return nullptr;
    GameObject* object = world().Instantiate(templ, position, rotation);
    if (!object) return nullptr;
    if (auto* backpack = object->GetComponent<ItemBackpack>()) backpack->SetDropItem(backpackdata);
    Spawn(object);
    return object;
}

GameObject* GameNetwork::RequestSpawnPlayerObject(const Vector3&, int connectid, const std::string& userid,
                                                  const std::string& usename, int characterindex,
                                                  const std::string& characterkey, std::uint8_t team, int spawnpoint) {
    PlayerManager* players = Korvo::playerManager().Get();
    if (!players || !isServerActive()) return nullptr;
    GameObject* object = players->InstantiatePlayer(connectid, userid, usename, characterkey, characterindex, team, spawnpoint);
    if (!object) {
        Log::Warning("No character for \"" + usename + "\": character preset " + std::to_string(characterindex) +
                     " has no template");
        return nullptr;
    }
    Spawn(object);
    auto* character = object->GetComponent<CharacterSystem>();
    if (character) {
        character->NetID = connectid;
        character->CmdOnSpawned(object->transform().position());
    }
    return object;
}

GameObject* GameNetwork::RequestSpawnPlayer(const Vector3&, int connectid, const std::string& userid,
                                            const std::string& usename, int characterindex,
                                            const std::string& characterkey, std::uint8_t team, int spawnpoint,
                                            ConnectionId connection) {
    PlayerManager* players = Korvo::playerManager().Get();
    if (!players || !isServerActive()) return nullptr;
    GameObject* object = players->InstantiatePlayer(connectid, userid, usename, characterkey, characterindex, team, spawnpoint);
    if (!object) return nullptr;
    auto* character = object->GetComponent<CharacterSystem>();
    if (character) character->NetID = connectid;
    ReplacePlayerForConnection(connection, object);
    if (character) character->CmdOnSpawned(object->transform().position());
    Log::Info("Spawn player Net ID" + std::to_string(connectid) + " info " + std::to_string(characterindex) + " key " +
              characterkey);
    return object;
}

std::int64_t GameNetwork::ReservedFor(const CharacterSystem& character) const {
    auto it = reserved_.find(character.netId());
    return it == reserved_.end() ? -1 : it->second;
}

GameObject* GameNetwork::RequestAuthorizedCharacter(const std::string& userID, int, ConnectionId connection) {
    if (userID.empty()) return nullptr;
    for (CharacterSystem* c : world().FindObjectsOfType<CharacterSystem>()) {
        if (c->UserID.Get().empty() || c->UserID.Get() != userID) continue;
        // Only the unowned character made for this connection's own lobby player.
        if (c->connectionToClient() != kNoConnection) continue;
        if (ReservedFor(*c) != static_cast<std::int64_t>(connection)) continue;
        reserved_.erase(c->netId());
        c->NetID = static_cast<int>(connection);
        ReplacePlayerForConnection(connection, &c->gameObject());
        Log::Info("Player Authorized " + std::to_string(connection));
        return &c->gameObject();
    }
    return nullptr;
}

// ============================================================================
// Session events
// ============================================================================

void GameNetwork::OnStartHost() {
    NetworkLobbyManager::OnStartHost();
    Log::Info("On Start Host");
    SetServerInfo("Hosting", networkAddress);
}

void GameNetwork::OnStopHost() {
    NetworkLobbyManager::OnStopHost();
    if (listing_) listing_->DestroySoon(world().time());
    if (DedicatedManager* dedicated = Korvo::dedicatedManager().Get()) dedicated->OnDisconnect();
}

void GameNetwork::OnStartServer() {
    NetworkLobbyManager::OnStartServer();
    phase_ = IsOnLobby("") || lobbyScene.empty() ? SessionPhase::Lobby : SessionPhase::InMatch;
}

void GameNetwork::OnStopServer() {
    NetworkLobbyManager::OnStopServer();
    if (aloneRestore_) {
        bindAddress = aloneRestore_->bindAddress;
        maxConnections = aloneRestore_->maxConnections;
        maxConnectionsPerAddress = aloneRestore_->maxConnectionsPerAddress;
        aloneRestore_.reset();
    }
    relayHost_.reset();
    identities.ReleaseAll();
    reserved_.clear();
    pendingKicks_.clear();
    countingDown_ = false;
    startingServer = false;
}

void GameNetwork::OnStopClient() {
    NetworkLobbyManager::OnStopClient();
    if (lastClientEnd.empty()) lastClientEnd = "the connection closed";
}

void GameNetwork::OnClientConnect(ConnectionId connection) {
    NetworkLobbyManager::OnClientConnect(connection);
    lastClientEnd.clear();
    RegisterClientHandler(MsgKicked, [this](ConnectionId, NetReader&) {
        Log::Info("Kicked by Server");
        lastClientEnd = "kicked by the server";
        StopClient();
    });
    RegisterClientHandler(MsgBegin, [this](ConnectionId, NetReader&) {
        Log::Info("Game is begin..");
        world().SendMessage(gameObject(), "OnGameIsBegin");
    });
    if (!isServerActive()) SetServerInfo("Client", networkAddress);
    ToServerLog(" Client:" + networkAddress + " connected");
}

void GameNetwork::OnClientDisconnect(ConnectionId connection) {
    Log::Info("on client disconnected");
    ToServerLog(networkAddress + " disconnected");
    NetworkLobbyManager::OnClientDisconnect(connection);
}

void GameNetwork::OnClientError(ConnectionId connection, int errorCode) {
    Log::Info("Cient error : " + std::to_string(errorCode));
    NetworkLobbyManager::OnClientError(connection, errorCode);
}

void GameNetwork::OnServerDisconnect(ConnectionId connection) {
    ToServerLog(" Client:" + AddressOf(connection) + " disconnected");
    Log::Info("on server disconnected");
    identities.Release(connection);
    NetworkLobbyManager::OnServerDisconnect(connection);
}

void GameNetwork::OnLobbyServerDisconnect(ConnectionId connection) {
    Log::Info("On lobby disconnect");
    ToServerLog("Player lobby:" + AddressOf(connection) + " disconnected");
    RefreshLobbyPlayers();
}

GameObject* GameNetwork::OnLobbyServerCreateLobbyPlayer(ConnectionId connection) {
    Log::Info("On Lobby server create lobby player");
    GameObject* object = NetworkLobbyManager::OnLobbyServerCreateLobbyPlayer(connection);
    RefreshLobbyPlayers();
    ToServerLog("Player lobby:" + AddressOf(connection) + " created");
    return object;
}

void GameNetwork::OnLobbyServerPlayerRemoved(ConnectionId connection) {
    Log::Info("On Lobby server remove lobby player");
    RefreshLobbyPlayers();
    ToServerLog("Player lobby:" + AddressOf(connection) + " removed");
}

void GameNetwork::OnLobbyServerPlayersReady() {
    // The countdown changes the scene; the layer's own immediate change is not used.
    if (!AutoStart || startingServer) return;
    AssignPlayersToSpawn(LobbyPlayers());  // what the lobby's start button does first
    StartServerGame();
}

void GameNetwork::RefreshLobbyPlayers() {
    for (PlayerLobby* p : LobbyPlayers()) p->Send(&PlayerLobby::RpcUpdatePlayerLobby);
}

void GameNetwork::OnServerAddPlayer(ConnectionId connection) {
    if (IsOnLobby("")) {
        NetworkLobbyManager::OnServerAddPlayer(connection);
        return;
    }
    // A late joiner (or a session hosted straight into a play scene): a player connector,
    // which then asks for a character.
    if (PlayerObjectOf(connection)) return;
    if (playerPrefab.empty()) return;
    if (GameObject* connector = world().Instantiate(playerPrefab)) AddPlayerForConnection(connection, connector);
}

void GameNetwork::OnLobbyClientSceneChanged(ConnectionId) {
    // A client that joined a running match has no player object yet: ask for one.
    if (!isServerActive() && !IsOnLobby("") && !LocalPlayer()) ClientAddPlayer();
}

bool GameNetwork::OnLobbyServerSceneLoadedForPlayer(GameObject* lobbyPlayer, GameObject* gamePlayer) {
    if (LobbyHook* hook = world().FindObjectOfType<LobbyHook>()) hook->OnLobbyServerSceneLoadedForPlayer(lobbyPlayer, gamePlayer);
    return true;
}

void GameNetwork::SpawnMatchRules() {
    if (NetworkGamePlay.empty() || Korvo::NetworkGameplay()) return;
    if (GameObject* rules = world().Instantiate(NetworkGamePlay)) Spawn(rules);
}

void GameNetwork::SpawnWaitingPlayers() {
    Log::Info("Server scene loaded, spawn all players object *" + std::to_string(playerWaitingSpawn.size()));
    // A team mode spreads the players over its teams: a player keeps a team it chose in the
    // lobby when the mode offers it, the others join the smallest team in turn; each team
    // starts at its own base (the k-th team at spawn point k, as the team buttons do).
    const NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    const std::vector<std::uint8_t> teams = rules ? rules->Teams : std::vector<std::uint8_t>{};
    std::vector<int> members(teams.size(), 0);
    std::vector<std::uint8_t> chosen;
    for (const PlayerSpawnInfo& info : playerWaitingSpawn) {
        const auto it = std::find(teams.begin(), teams.end(), info.PlayerTeam);
        chosen.push_back(info.PlayerTeam != 0 && it != teams.end() ? info.PlayerTeam : 0);
        if (chosen.back() != 0) ++members[static_cast<size_t>(it - teams.begin())];
    }
    for (size_t i = 0; i < playerWaitingSpawn.size(); ++i) {
        const PlayerSpawnInfo& info = playerWaitingSpawn[i];
        std::uint8_t team = teams.empty() ? info.PlayerTeam : chosen[i];
        int spawnpoint = 0;
        if (!teams.empty()) {
            if (team == 0) {
                const size_t smallest = static_cast<size_t>(std::min_element(members.begin(), members.end()) - members.begin());
                team = teams[smallest];
                ++members[smallest];
            }
            spawnpoint = static_cast<int>(std::find(teams.begin(), teams.end(), team) - teams.begin());
        }
        GameObject* object = RequestSpawnPlayerObject(Vector3(0), 0, info.UserID, info.PlayerName, info.CharacterIndex,
                                                      info.CharacterKey, team, spawnpoint);
        if (!object) continue;
        if (auto* identity = object->GetComponent<NetworkIdentity>()) reserved_[identity->netId] = info.ConnectionID;
    }
}

void GameNetwork::OnServerSceneChanged(const std::string& sceneName) {
    NetworkLobbyManager::OnServerSceneChanged(sceneName);
    if (IsOnLobby(sceneName)) SetPhase(SessionPhase::Lobby);
    if (IsOnLobby(sceneName) || !isServerActive()) return;
    SetPhase(SessionPhase::InMatch);
    SpawnMatchRules();
    SpawnWaitingPlayers();
}

KORVO_COMPONENT(GameNetwork, Base<NetworkLobbyManager>(), Field("AutoStart", &GameNetwork::AutoStart),
                Field("HostPassword", &GameNetwork::HostPassword),
                Field("AfterMatchTime", &GameNetwork::AfterMatchTime), Field("HostNameFillter", &GameNetwork::HostNameFillter),
                Message("Disconnect", &GameNetwork::Disconnect))
