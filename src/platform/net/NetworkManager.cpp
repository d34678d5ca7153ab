// Index (sections below, in this order): per-world state and the frame hook · starting and
// stopping · the frame's network step · server: messages from clients · server: spawning,
// players, scenes · server: what each client is sent · server: interest · client: messages
// from the server · custom messages · session events.

#include "platform/net/NetworkManager.h"

#include <algorithm>
#include <cstdio>

#include "platform/log/Log.h"
#include "platform/net/InterestGrid.h"
#include "platform/net/MovementReceiver.h"
#include "platform/net/MovementSender.h"
#include "platform/net/NetMessageType.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetWriter.h"
#include "platform/net/NetworkTrafficSource.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

// ============================================================================
// Per-world state and the frame hook
// ============================================================================

namespace {

// Kept per world through Statics, so each world has its own session. The first NetworkManager to
// awake fills it in; NetworkSystem and singleton() read it and both accept that it may be empty.
struct NetworkState {
    Ref<NetworkManager> manager;
};

// Runs the session's network step in the frame's network phase.
class NetworkSystem : public WorldSystem {
public:
    int Order() const override { return -100; }
    void Network(World& world) override {
        // The manager is looked up again each frame, so a world whose manager is gone simply skips
        // the step while the system stays registered.
        if (NetworkManager* m = world.Statics<NetworkState>().manager.Get()) m->NetworkUpdate();
    }
};

constexpr std::size_t kMaxSceneName = 200;
constexpr std::size_t kMaxTemplateName = 200;
// Seconds between two recomputations of every client's interest.
constexpr double kInterestPeriod = 0.1;
// An object a client has stays until it is this much farther than the radius, so one
// walking along the edge is not spawned and removed over and over.
constexpr float kInterestKeep = 1.1f;
// Why an object is removed from a client (the byte after the net id of an unspawn).
constexpr std::uint8_t kUnspawnDestroyed = 0;
constexpr std::uint8_t kUnspawnOutOfRange = 1;
// Seconds a remote client has to send its protocol greeting before its connection ends.
constexpr double kGreetingTimeout = 5.0;

}  // namespace

// The server's record of one client, from its Connected event until its Disconnected event or
// StopServer. connections_ owns it through a unique_ptr, so the bare pointers in connectionIndex_
// stay valid while the vector grows or shifts.
struct NetworkManager::Connection {
    ConnectionId id = 0;
    std::string address;
    bool ready = false;
    bool local = false;
    Ref<GameObject> player;
    // Command rate limit: a token bucket, and seconds in a row spent over it.
    double tokens = 0;
    double lastRefill = 0;
    // The whole second in which the last strike was counted. AllowCommand compares it with the
    // current second to give at most one strike per second and to see whether two strikes were in
    // neighbouring seconds.
    double floodSecond = -1;
    int floodStrikes = 0;
    bool greeted = false;  // its protocol fingerprint matched (a host's own needs none)
    double connectedAt = 0;
    double notReadySince = 0;  // its connect or the last scene change, while not ready
    // Interest: the extra viewpoint, and every object this client has.
    Ref<GameObject> viewpoint;
    // Where the player object and the viewpoint last stood: a spectator keeps seeing the
    // place of a body that was removed, or of a spectated character that was destroyed.
    Vector3 lastPlayerAt{0};
    Vector3 lastViewAt{0};
    bool hasPlayerAt = false;
    bool hasViewAt = false;
    struct Known {
        bool far = false;          // only from afar: updated every farSendInterval
        bool queued = false;       // in `pending`
        // Far in the past, so that the first update is not held back by farSendInterval.
        // RefreshInterest moves it to the present when it spawns the object, as the spawn already
        // carried every field.
        double lastSend = -1e9;
        double lastMovementSend = -1e9;
        std::vector<std::uint64_t> pendingBits;  // per behaviour: changed fields not yet sent
    };
    // Mirrors the `observers` list of each object: SendSpawnTo adds to both sides, SendUnspawnTo
    // and ForgetKnown take from both. Change one side alone and a client gets updates for objects
    // it lacks, or misses those it needs. The host's own connection keeps this empty.
    std::unordered_map<NetworkId, Known> known;
    // May still name objects that have left `known` since they were queued; SendDirtyState drops
    // those when it reaches them.
    std::vector<NetworkId> pending;  // objects with changed fields not yet sent here
    MovementSender movement;
    double lastSnapshot = -1e9;
};

// What a client knows of its session. It is created once a connection attempt has begun and reset
// by StopClient. Between OpenClient and ConnectClient the transport exists without it, which is
// why many methods test both pointers.
struct NetworkManager::ClientSide {
    bool connected = false;
    bool ready = false;
    bool local = false;  // a host's own client: shares the server's objects
    std::string address;
    Ref<GameObject> localPlayer;
    // True while a scene the server asked for is loading. OnSceneLoaded reads it to tell that load
    // from one the client started for itself.
    bool pendingReady = false;
    // Sent back in the Ready message, so the server can tell which scene change is being answered.
    std::uint32_t sceneSequence = 0;  // of the last scene change received
    MovementReceiver movement;
    // Zero means there is nothing to acknowledge; NetworkUpdate sets it back to zero after
    // sending.
    std::uint32_t movementAck = 0;  // the newest snapshot decoded this frame, to acknowledge
};

NetworkManager::NetworkManager()
    : grid_(std::make_unique<InterestGrid>()), farGrid_(std::make_unique<InterestGrid>()) {}
// Defined here, where Connection, ClientSide and the transport are complete types, as the owning
// pointers need that to delete what they hold.
NetworkManager::~NetworkManager() = default;

// Null when no world is current or when the current world has no manager, so callers must test the
// result.
NetworkManager* NetworkManager::singleton() {
    World* w = World::CurrentOrNull();
    return w ? w->Statics<NetworkState>().manager.Get() : nullptr;
}

// The first manager of a world takes charge. A later one returns before it subscribes to scene
// loads or reads its limits, and the frame hook never steps it because NetworkSystem asks for the
// registered manager.
void NetworkManager::Awake() {
    auto& state = world().Statics<NetworkState>();
    if (state.manager && state.manager.Get() != this) {
        Log::Warning("A second session manager was created; the first one stays in charge.");
        return;
    }
    state.manager.Reset(this);
    // The system belongs to the world and may already be there from an earlier manager; adding a
    // second one would run the network step twice per frame.
    if (!world().GetSystem<NetworkSystem>()) world().AddSystem(std::make_unique<NetworkSystem>());
    sceneSubscription_ = world().SceneLoaded().Subscribe([this](const SceneInfo& s) { OnSceneLoaded(s); });
    // The floor is applied while the value is still signed. A setting of -1 becomes 16 here,
    // whereas casting it straight to size_t would give an enormous limit for strings read from the
    // network.
    limits_.maxString = static_cast<std::size_t>(std::max(16, maxStringLength));
    limits_.maxListCount = static_cast<std::size_t>(std::max(1, maxListCount));
}

// Unsubscribes before stopping, so that no scene load can call back into this object through the
// captured pointer once it is gone.
void NetworkManager::OnDestroy() {
    world().SceneLoaded().Unsubscribe(sceneSubscription_);
    StopEverything();
}

// ============================================================================
// Starting and stopping
// ============================================================================

bool NetworkManager::isServerActive() const { return server_ && server_->IsServer(); }
bool NetworkManager::isClientActive() const { return client_ && client_->IsClient(); }
bool NetworkManager::isNetworkActive() const { return isServerActive() || isClientActive(); }
std::uint16_t NetworkManager::ServerPort() const { return server_ ? server_->ListenPort() : 0; }

// Starting a running server returns true and leaves its settings as they were; changed ports or
// limits count from the next start. When the transport fails to start, server_ is reset so that
// isServerActive() stays false.
bool NetworkManager::StartServer() {
    if (isServerActive()) return true;
    NetSettings settings = serverSettings;
    // Clamped before the cast, which would wrap: 70000 becomes 65535 here instead of 4464.
    settings.port = static_cast<std::uint16_t>(std::clamp(networkPort, 0, 65535));
    settings.bindAddress = bindAddress;
    settings.maxConnections = std::max(1, maxConnections);
    // Relies on maxConnections having been raised to at least 1 on the line above, because
    // std::clamp needs its lower bound to be no greater than its upper one.
    settings.maxPeersPerAddress = std::clamp(maxConnectionsPerAddress, 1, settings.maxConnections);
    server_ = std::make_unique<NetTransport>();
    if (!server_->StartServer(settings)) {
        server_.reset();
        return false;
    }
    // Numbering starts at 1 because net id 0 means "not spawned" in Spawn, Unspawn and on the
    // client. It must be set before PrepareSceneIdentities below, which draws the first ids.
    nextNetId_ = 1;
    // The traffic meter reads the server's counters (a client's when this is no server).
    NetTransport* transport = server_.get();
    // The function keeps a bare pointer to the transport, so StopServer clears the source before
    // it destroys server_.
    NetworkTrafficSource::Set([transport] {
        return NetworkTrafficSample{transport->IsServer(), transport->PayloadBytesSent(), transport->BytesSentWithOverhead()};
    });
    // A server starts in the scene it is in (a restarted one too, after its last match).
    networkSceneName_ = world().ActiveSceneName();
    Log::Info("Server started on port " + std::to_string(server_->ListenPort()));
    // Objects of the scene already loaded become networked now.
    PrepareSceneIdentities(world().ActiveSceneHandle(), true);
    // Called after the scene's objects were spawned, so an override already finds them with their
    // net ids.
    OnStartServer();
    return true;
}

// The server comes first because the local client attaches to its transport. If that client cannot
// start, the server is stopped as well, so a failed call does not leave half a host behind.
bool NetworkManager::StartHost() {
    if (!StartServer()) return false;
    client_ = std::make_unique<NetTransport>();
    if (!client_->StartLocalClient(*server_)) {
        client_.reset();
        StopServer();
        return false;
    }
    // Must exist before the next NetworkUpdate: the Connected event is handled there and writes to
    // it without testing the pointer.
    clientSide_ = std::make_unique<ClientSide>();
    clientSide_->local = true;
    clientSide_->address = "local";
    OnStartHost();
    OnStartClient();
    return true;
}

// Opens the socket and begins connecting in one call. True means the attempt has begun, not that
// the server answered; clientSide_->connected turns true later, when the Connected event is
// handled.
bool NetworkManager::StartClient() {
    if (isClientActive()) return true;
    NetSettings settings;
    client_ = std::make_unique<NetTransport>();
    if (!client_->StartClient(settings) || !client_->Connect(networkAddress, static_cast<std::uint16_t>(networkPort))) {
        Log::Error("Client could not connect to " + networkAddress + ":" + std::to_string(networkPort));
        client_.reset();
        return false;
    }
    clientSide_ = std::make_unique<ClientSide>();
    clientSide_->address = networkAddress + ":" + std::to_string(networkPort);
    NetTransport* transport = client_.get();
    NetworkTrafficSource::Set([transport] {
        return NetworkTrafficSample{transport->IsClient(), transport->PayloadBytesSent(), transport->BytesSentWithOverhead()};
    });
    OnStartClient();
    return true;
}

// The first half of a connection in two steps: it opens the socket without choosing a server, and
// ConnectClient does the rest. It refuses when there is already a client, even one that is opened
// but not connected.
bool NetworkManager::OpenClient() {
    if (client_) return false;
    client_ = std::make_unique<NetTransport>();
    if (!client_->StartClient(NetSettings{})) {
        Log::Error("Client could not open its socket");
        client_.reset();
        return false;
    }
    return true;
}

// Needs an opened client that has not been connected yet. A failed attempt also closes the socket,
// so the caller has to begin again with OpenClient.
bool NetworkManager::ConnectClient(const NetAddress& address) {
    if (!client_ || clientSide_) return false;
    if (!client_->Connect(address)) {
        Log::Error("Client could not connect to " + address.ToString());
        client_.reset();
        return false;
    }
    clientSide_ = std::make_unique<ClientSide>();
    clientSide_->address = address.ToString();
    NetTransport* transport = client_.get();
    NetworkTrafficSource::Set([transport] {
        return NetworkTrafficSample{transport->IsClient(), transport->PayloadBytesSent(), transport->BytesSentWithOverhead()};
    });
    OnStartClient();
    return true;
}

// The transport and the client's state are both gone before the callbacks run, so an override sees
// a session that has ended and may start a new one. OnClientDisconnect is called only if the
// connection had been made; OnStopClient follows whenever there was a client.
void NetworkManager::StopClient() {
    if (!client_) return;
    if (!server_) NetworkTrafficSource::Set(nullptr);
    client_->Stop();
    client_.reset();
    // Both flags are read now because clientSide_ is reset before they are last needed.
    const bool wasConnected = clientSide_ && clientSide_->connected;
    const bool wasLocal = clientSide_ && clientSide_->local;
    // A host's client shares the server's objects and has no copies of its own, so nothing may be
    // destroyed for it here.
    if (!wasLocal) {
        // Move out first: destroying an object outside a frame erases it from the map at once.
        auto copies = std::move(clientObjects_);
        // A moved-from map is valid but its contents are unspecified; clearing it makes sure it is
        // empty before objects start to be destroyed.
        clientObjects_.clear();
        for (auto& [id, ref] : copies)
            if (NetworkIdentity* identity = ref.Get()) world().Destroy(&identity->gameObject());
    }
    clientSide_.reset();
    if (wasConnected) OnClientDisconnect(kServerConnectionId);
    OnStopClient();
}

// OnStopServer runs first, while the transport and the connections are still there for an override
// to use. The objects stay in the world and lose only their network state; with net id 0 they can
// be spawned again by a later server.
void NetworkManager::StopServer() {
    if (!server_) return;
    OnStopServer();
    NetworkTrafficSource::Set(nullptr);
    server_->Stop();
    server_.reset();
    connections_.clear();
    connectionIndex_.clear();
    for (auto& [id, ref] : spawned_)
        if (NetworkIdentity* identity = ref.Get()) {
            identity->isServer = false;
            identity->netId = 0;
            // The ids in this list belong to connections that were just cleared and would
            // otherwise be mixed up with those of the next session.
            identity->observers.clear();
        }
    spawned_.clear();
    grid_->Reset(grid_->CellSize());
    farGrid_->Reset(farGrid_->CellSize());
}

// Whether this was a host is read first, since stopping either half makes isHost() false. The
// client goes before the server because its transport is attached to the server's.
void NetworkManager::StopHost() {
    const bool host = isHost();
    StopClient();
    StopServer();
    if (host) OnStopHost();
}

void NetworkManager::StopEverything() {
    if (isHost()) StopHost();
    else {
        StopClient();
        StopServer();
    }
}

// ============================================================================
// The frame's network step
// ============================================================================

void NetworkManager::NetworkUpdate() {
    if (server_) {
        for (const NetEvent& e : server_->Poll()) HandleServerEvent(e);
    }
    if (client_) {
        // Copy: handling may stop the client.
        auto events = client_->Poll();
        std::vector<NetEvent> copy(events.begin(), events.end());
        std::vector<std::vector<std::uint8_t>> payloads;
        payloads.reserve(copy.size());
        for (auto& e : copy) {
            // Each copied event is pointed at its own copy of the bytes. These live until the loop
            // below ends, so the data stays readable even if a handler destroys the transport that
            // delivered it.
            payloads.emplace_back(e.data.begin(), e.data.end());
            e.data = std::span<const std::uint8_t>(payloads.back());
        }
        for (const NetEvent& e : copy) {
            // A handler may have stopped the client, for example on a Disconnected event; the
            // events left over then belong to no session and are dropped.
            if (!client_) break;
            HandleClientEvent(e);
        }
        // One acknowledgement per frame is enough: if three snapshots were applied in this frame,
        // only the sequence of the last one applied is sent. It goes unreliably, as a later
        // acknowledgement takes the place of a lost one.
        if (client_ && clientSide_ && clientSide_->movementAck != 0) {
            NetWriter w;
            w.WriteU8(static_cast<std::uint8_t>(NetMessageType::MovementAck));
            w.WriteVarU32(clientSide_->movementAck);
            client_->Send(kServerConnectionId, NetChannel::Unreliable, w);
            clientSide_->movementAck = 0;
        }
    }
    if (isServerActive()) {
        const double now = world().realtimeSinceStartup();
        // The ids are gathered first and kicked afterwards, so the loop over connections_ does not
        // depend on what a kick or its handlers do to that list. A host's own connection counts as
        // greeted from the start and is not listed.
        std::vector<ConnectionId> silent;
        for (auto& c : connections_)
            if (!c->greeted && now - c->connectedAt > kGreetingTimeout) silent.push_back(c->id);
        for (ConnectionId id : silent) Kick(id, "no protocol greeting");
        // A connection that answered the greeting but never loads the scene would hold
        // its game slot for good: it has readyTimeout to report ready.
        std::vector<ConnectionId> stalled;
        for (auto& c : connections_)
            if (c->greeted && !c->ready && !c->local && now - c->notReadySince > readyTimeout) stalled.push_back(c->id);
        for (ConnectionId id : stalled)
            Kick(id, "not ready within " + std::to_string(static_cast<int>(readyTimeout)) +
                         " s of joining or of a scene change (the scene " + networkSceneName_ + " was not loaded)");
        // Interest goes first: an object that comes into a client's range is spawned there before
        // this frame's field updates and movement snapshot are written for it.
        UpdateInterest();
        SendDirtyState();
        SendMovement();
    }
    // Flushed at the very end, so that messages written by the handlers and by the three steps
    // above go out in the same frame.
    if (server_) server_->Flush();
    if (client_) client_->Flush();
}

// The pointer holds until the connection's Disconnected event has been handled or the server
// stops. Look it up again after calling anything that could do either.
NetworkManager::Connection* NetworkManager::FindConnection(ConnectionId id) {
    auto it = connectionIndex_.find(id);
    return it == connectionIndex_.end() ? nullptr : it->second;
}

const NetworkManager::Connection* NetworkManager::FindConnection(ConnectionId id) const {
    auto it = connectionIndex_.find(id);
    return it == connectionIndex_.end() ? nullptr : it->second;
}

void NetworkManager::HandleServerEvent(const NetEvent& e) {
    switch (e.type) {
        case NetEventType::Connected: {
            auto c = std::make_unique<Connection>();
            c->id = e.connection;
            c->address = server_->AddressText(e.connection);
            // The address text "local" is what marks the host's own client. That flag later
            // exempts it from the greeting, the command limit, kicks and every object message.
            c->local = c->address == "local";
            // The bucket starts full, so a new client may send a whole burst at once.
            c->tokens = commandBurst;
            c->lastRefill = world().realtimeSinceStartup();
            c->connectedAt = c->notReadySince = c->lastRefill;
            Connection& conn = *c;
            // Registered before the event and OnServerConnect, whose handlers may look the
            // connection up. `conn` stays valid after the move below, which moves the owning
            // pointer and not the record.
            connectionIndex_[conn.id] = &conn;
            connections_.push_back(std::move(c));
            Log::Info("Connection " + std::to_string(conn.id) + " from " + conn.address + " connected");
            ServerConnected.Emit(conn.id, conn.address);
            OnServerConnect(conn.id);
            // A remote client first says which protocol it speaks (Hello), then joins.
            if (conn.local) {
                // The host's client skips the greeting and the scene message: it runs the same
                // code in the same scene, so it is ready at once.
                conn.greeted = true;
                conn.ready = true;
                OnServerReady(conn.id);
            }
            break;
        }
        case NetEventType::Disconnected: {
            Connection* c = FindConnection(e.connection);
            if (!c) break;
            const std::string address = c->address;
            Log::Info("Connection " + std::to_string(e.connection) + " from " + address + " disconnected (" +
                      DisconnectReasonName(e.reason) + ")");
            ServerDisconnected.Emit(e.connection, address);
            // The record is still in place during this call because the handling finds the player
            // object through it. It is looked up again afterwards, as a handler may have stopped
            // the server and so deleted every record.
            OnServerDisconnect(e.connection);
            if (Connection* gone = FindConnection(e.connection)) ForgetKnown(*gone);
            // Erased before the list entry, so that the index at no moment points to a deleted
            // record.
            connectionIndex_.erase(e.connection);
            std::erase_if(connections_, [&](auto& p) { return p->id == e.connection; });
            break;
        }
        case NetEventType::Data: {
            Connection* c = FindConnection(e.connection);
            if (c) HandleServerMessage(*c, e.channel, e.data);
            break;
        }
    }
}

void NetworkManager::HandleClientEvent(const NetEvent& e) {
    switch (e.type) {
        case NetEventType::Connected:
            clientSide_->connected = true;
            Log::Info("Connected to " + clientSide_->address);
            // The greeting is sent before OnClientConnect, whose override might send something:
            // the server kicks a connection whose first message is anything else. The 64-bit
            // fingerprint goes as two halves, the low one first.
            if (!clientSide_->local) {
                NetWriter w;
                w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Hello));
                w.WriteU32(static_cast<std::uint32_t>(ProtocolFingerprint()));
                w.WriteU32(static_cast<std::uint32_t>(ProtocolFingerprint() >> 32));
                client_->Send(kServerConnectionId, NetChannel::Reliable, w);
            }
            OnClientConnect(kServerConnectionId);
            break;
        case NetEventType::Disconnected: {
            // Copied because StopClient, further down, resets clientSide_. The reason is also
            // stored before that call, so that OnClientDisconnect can already read it.
            const std::string address = clientSide_ ? clientSide_->address : std::string();
            Log::Info("Disconnected from " + address + " (" + DisconnectReasonName(e.reason) + ")");
            lastClientDisconnect_ = e.reason;
            // Only an error or a timeout counts as a failure; other reasons, such as an ordinary
            // close, go straight to StopClient.
            if (e.reason == DisconnectReason::Error || e.reason == DisconnectReason::Timeout)
                OnClientError(kServerConnectionId, static_cast<int>(e.reason));
            StopClient();
            break;
        }
        case NetEventType::Data:
            HandleClientMessage(e.data);
            break;
    }
}

// ============================================================================
// Server: messages from clients
// ============================================================================

void NetworkManager::HandleServerMessage(Connection& c, NetChannel, std::span<const std::uint8_t> data) {
    NetReader r(data);
    const auto type = static_cast<NetMessageType>(r.ReadU8("message type"));
    // Reading the type fails when the message holds no bytes at all.
    if (r.Failed()) {
        Kick(c.id, "empty message");
        return;
    }
    if (!c.greeted && type != NetMessageType::Hello) {
        Kick(c.id, "message " + std::to_string(static_cast<int>(type)) + " before the protocol greeting");
        return;
    }
    // In this switch `break` means the message was malformed and leads to the kick at the end,
    // while `return` means it was handled or may be ignored. A new case has to keep to that.
    switch (type) {
        case NetMessageType::Hello: {
            // Read in a statement of its own, because the order of two reads within one expression
            // is not fixed by the language. A low half of 2 and a high half of 1 make
            // 0x0000000100000002.
            const std::uint64_t low = r.ReadU32("protocol fingerprint");
            const std::uint64_t theirs = low | static_cast<std::uint64_t>(r.ReadU32("protocol fingerprint")) << 32;
            r.ExpectEnd();
            if (r.Failed()) break;
            if (c.greeted) return;  // said twice: the first one counts
            const std::uint64_t ours = ProtocolFingerprint();
            if (theirs != ours) {
                NetWriter w;
                w.WriteU8(static_cast<std::uint8_t>(NetMessageType::ProtocolRefused));
                w.WriteString("Protocol mismatch: the server speaks protocol " + FingerprintText(ours) +
                              ", this client " + FingerprintText(theirs) + " (another build); connection refused");
                // The explanation is sent before the kick, so that the client can log it and keep
                // it in refusal_ rather than just lose the connection.
                ServerSend(c.id, NetChannel::Reliable, w);
                Kick(c.id, "protocol mismatch: server " + FingerprintText(ours) + ", client " + FingerprintText(theirs));
                return;
            }
            c.greeted = true;
            // The client joins the scene the server is in ("" when the server has none).
            NetWriter w;
            w.WriteU8(static_cast<std::uint8_t>(NetMessageType::SceneChange));
            w.WriteString(networkSceneName_);
            // The client returns this number in its Ready message.
            w.WriteVarU32(sceneSequence_);
            ServerSend(c.id, NetChannel::Reliable, w);
            return;
        }
        case NetMessageType::Ready: {
            const std::uint32_t sequence = r.ReadVarU32("scene sequence");
            r.ExpectEnd();
            if (r.Failed()) break;
            // Example: a client answers change 3 while the server has already begun change 4. Its
            // Ready is ignored, and the one it sends after the next scene message carries 4 and
            // counts.
            if (sequence != sceneSequence_) return;  // answers an earlier scene change
            if (!c.ready) {
                c.ready = true;
                // A joining (or re-joining after a scene change) client gets every object
                // relevant to it.
                if (InterestEnabled()) RefreshInterest(c);
                else
                    for (auto& [id, ref] : spawned_)
                        if (NetworkIdentity* identity = ref.Get()) SendSpawnTo(c, *identity);
                // Called after the spawns, so that whatever an override sends, such as a new
                // player object, reaches a client that already has its surroundings.
                OnServerReady(c.id);
            }
            return;
        }
        case NetMessageType::AddPlayer:
            r.ExpectEnd();
            if (r.Failed()) break;
            // Dropped without a kick because this can happen to a correct client: a scene change
            // on the server clears `ready` while the request is still on its way.
            if (!c.ready) {
                Log::Debug("Connection " + std::to_string(c.id) + " asked for a player before it was ready");
                return;
            }
            if (c.player) return;  // one player object per connection
            OnServerAddPlayer(c.id);
            return;
        case NetMessageType::Command:
            // HandleCommand decides for itself between dropping and kicking, so the common kick at
            // the end is skipped.
            HandleCommand(c, r);
            return;
        case NetMessageType::MovementAck: {
            const std::uint32_t sequence = r.ReadVarU32("snapshot sequence");
            r.ExpectEnd();
            if (r.Failed()) break;
            c.movement.Acknowledge(sequence);
            return;
        }
        case NetMessageType::CustomToServer: {
            const std::uint16_t id = r.ReadU16("message id");
            if (r.Failed()) break;
            auto it = serverHandlers_.find(id);
            if (it == serverHandlers_.end()) {
                Log::Warning("Unknown message id " + std::to_string(id) + " from " + c.address + " ignored");
                return;
            }
            // The handler reads the body from the same reader. If it asks for more than the
            // message holds, the reader is marked as failed and the connection is kicked just as
            // for a built-in message.
            it->second(c.id, r);
            if (r.Failed()) break;
            return;
        }
        default:
            // Marks the reader as failed so that the kick below has a text to give.
            r.Fail("unknown message type " + std::to_string(static_cast<int>(type)));
            break;
    }
    Kick(c.id, "malformed message: " + r.Error());
}

// Feeds a message in as though it had arrived over the network, through the same checks and with
// the same penalties. An unknown connection is ignored.
void NetworkManager::DeliverFromClient(ConnectionId connection, std::span<const std::uint8_t> message) {
    if (Connection* c = FindConnection(connection)) HandleServerMessage(*c, NetChannel::Reliable, message);
}

void NetworkManager::DeliverFromServer(std::span<const std::uint8_t> message) {
    if (client_ && clientSide_) HandleClientMessage(message);
}

// A token bucket refilled by the time passed and capped at commandBurst. With 30 commands per
// second and a burst of 60, an empty bucket holds 15 tokens after half a second and is full after
// two seconds. The host's own client is not limited.
bool NetworkManager::AllowCommand(Connection& c) {
    if (c.local) return true;
    const double now = world().realtimeSinceStartup();
    c.tokens = std::min<double>(commandBurst, c.tokens + (now - c.lastRefill) * commandsPerSecond);
    c.lastRefill = now;
    if (c.tokens >= 1.0) {
        c.tokens -= 1.0;
        return true;
    }
    // Over the limit: drop; a flood that lasts floodStrikes seconds ends the connection.
    const double second = std::floor(now);
    // At most one strike and one warning per whole second, however many commands are dropped in
    // it. With floodStrikes at 3, drops in seconds 10, 11 and 12 end the connection; with none in
    // second 11, the count starts again at 1 in second 12.
    if (second != c.floodSecond) {
        c.floodStrikes = second == c.floodSecond + 1 ? c.floodStrikes + 1 : 1;
        c.floodSecond = second;
        Log::Warning("Command flood from " + c.address + ": commands dropped");
        if (c.floodStrikes >= floodStrikes) Kick(c.id, "command flood");
    }
    return false;
}

// Checks run from the message's shape to the caller's rights, and the parameters are decoded last.
// What a correct client cannot send leads to a kick; what can happen through timing or lack of
// rights is dropped.
void NetworkManager::HandleCommand(Connection& c, NetReader& r) {
    const NetworkId netId = r.ReadNetworkId("net id");
    const std::uint8_t behaviourIndex = r.ReadU8("behaviour index");
    const std::uint32_t functionIndex = r.ReadVarU32("function index");
    if (r.Failed()) {
        Kick(c.id, "malformed command: " + r.Error());
        return;
    }
    // Counted before the object is looked up, so commands that are dropped further down still cost
    // a token.
    if (!AllowCommand(c)) return;
    if (!c.ready) return;  // between scenes: objects are changing
    NetworkIdentity* identity = FindIdentity(netId);
    // No kick here: the object may have been destroyed on the server while the command was on its
    // way.
    if (!identity) {
        Log::Debug("Command for unknown object " + std::to_string(netId) + " from " + c.address + " dropped");
        return;
    }
    const auto& behaviours = identity->Behaviours();
    // With three behaviours the valid indexes are 0 to 2. Both sides are expected to hold the same
    // behaviours in the same order, so a larger index cannot be a matter of timing.
    if (behaviourIndex >= behaviours.size()) {
        Kick(c.id, "command for behaviour " + std::to_string(behaviourIndex) + " of object " + std::to_string(netId) +
                       " which has " + std::to_string(behaviours.size()));
        return;
    }
    NetworkBehaviour& behaviour = *behaviours[behaviourIndex];
    const auto& functions = NetProtocols::Of(behaviour.Type());
    // One table holds a type's commands and its server-to-client calls, so being within range is
    // not enough: without the kind test a client could invoke on the server what the server is
    // meant to call on clients.
    if (functionIndex >= functions.size() || functions[functionIndex]->kind != NetFunctionKind::Command) {
        Kick(c.id, "unknown command " + std::to_string(functionIndex) + " for object " + std::to_string(netId));
        return;
    }
    const NetFunction& f = *functions[functionIndex];
    if (f.accept == Accept::ServerOnly) {
        Log::Warning("Command " + f.name + " is server-only; refused from connection " + std::to_string(c.id) + " (" +
                     c.address + ")");
        return;
    }
    // An object without an owner has connectionToClient -1. The field is wide and signed for that
    // value, hence the cast before comparing.
    if (f.accept == Accept::FromOwner && identity->connectionToClient != static_cast<std::int64_t>(c.id)) {
        Log::Warning("Command " + f.name + " for object " + std::to_string(netId) + " from connection " +
                     std::to_string(c.id) + " (" + c.address + "), which does not own it: dropped");
        return;
    }
    // `phases` is a bit mask in which 0 means no restriction. One shared bit is enough: a command
    // with bits 0110 runs while the session's mask is 0100 and is refused while it is 0001.
    if (f.phases != 0 && (f.phases & SessionPhaseMask()) == 0) {
        Log::Warning("Command " + f.name + " from connection " + std::to_string(c.id) + " (" + c.address +
                     ") refused: not in this phase of the session");
        return;
    }
    std::string refusal;
    // Parameters that cannot be decoded end the connection. Values that decode but fall outside
    // what the command allows only cost the command, with the reason in the log.
    switch (f.invokeFromWire(f, behaviour, r, limits_, refusal)) {
        case NetInvokeResult::Ran: break;
        case NetInvokeResult::Malformed: Kick(c.id, "bad parameters of " + f.name + ": " + r.Error()); break;
        case NetInvokeResult::OutOfRange:
            Log::Warning("Command " + f.name + " for object " + std::to_string(netId) + " from connection " +
                         std::to_string(c.id) + " (" + c.address + ") refused: " + refusal);
            break;
    }
}

void NetworkManager::CloseRemoteConnections() {
    if (!server_) return;
    // Works on a copy of the ids and finds each record again, so it does not matter if a
    // disconnect changes connections_ on the way. The server and the host's own client keep
    // running.
    for (ConnectionId connection : Connections()) {
        const Connection* c = FindConnection(connection);
        if (c && !c->local) server_->Disconnect(connection, DisconnectReason::Normal);
    }
}

void NetworkManager::Kick(ConnectionId connection, const std::string& reason) {
    if (!server_) return;
    Connection* c = FindConnection(connection);
    // A host cannot remove itself this way, so code that kicks for bad input need not check for
    // the local connection first.
    if (c && c->local) {
        Log::Warning("Refusing to kick the host's own connection: " + reason);
        return;
    }
    server_->Kick(connection, reason);
}

// ============================================================================
// Server: spawning, players, scenes
// ============================================================================

bool NetworkManager::IsSpawnableTemplate(const std::string& name) const {
    // ClientHandleSpawn asks this before it makes an object from a name sent by the server, so a
    // template absent from these lists makes the client disconnect. A subclass that spawns further
    // templates has to accept them in its override.
    if (name.empty() || !TemplateLibrary::IsValidName(name)) return false;
    if (playerPrefab.name == name) return true;
    for (auto& t : spawnPrefabs)
        if (t.name == name) return true;
    return false;
}

// Searches the server's objects first and then the client's copies, which lets the same callers
// work on either side. The result may be null even for a listed id, when the object itself is
// already gone.
NetworkIdentity* NetworkManager::FindIdentity(NetworkId id) const {
    auto it = spawned_.find(id);
    if (it != spawned_.end()) return it->second.Get();
    auto c = clientObjects_.find(id);
    return c != clientObjects_.end() ? c->second.Get() : nullptr;
}

bool NetworkManager::Spawn(GameObject* object, std::int64_t owner) {
    if (!object) return false;
    if (!isServerActive()) {
        Log::Warning("Spawn of \"" + object->name() + "\" refused: the server is not running");
        return false;
    }
    NetworkIdentity* identity = object->GetComponent<NetworkIdentity>();
    if (!identity) identity = object->AddComponent<NetworkIdentity>();
    // Spawning twice is harmless: the second call reports success and keeps the first owner, even
    // if another one is passed.
    if (identity->netId != 0 && spawned_.count(identity->netId)) return true;
    // An identity is made on clients either by scene number or by template name, so the name is
    // filled in only when neither is known yet.
    if (identity->assetId.empty() && identity->sceneId == 0) identity->assetId = object->TemplateName();
    if (identity->assetId.empty() && identity->sceneId == 0 && !identity->ServerOnly) {
        Log::Warning("Spawn of \"" + object->name() + "\": it comes from no template and no scene, so clients cannot make it");
    }
    // Ids count upwards while the server runs, so a late message for a removed object does not hit
    // a newer one.
    identity->netId = nextNetId_++;
    identity->isServer = true;
    identity->isClient = isHost();
    identity->connectionToClient = owner;
    // Only a host can hold authority in this process at spawn time, and only for objects owned by
    // its own connection.
    identity->hasAuthority = isHost() && owner == static_cast<std::int64_t>(kLocalConnectionId);
    spawned_[identity->netId] = Ref<NetworkIdentity>(identity);
    for (NetworkBehaviour* b : identity->Behaviours()) {
        // Values set before the spawn need no update of their own, as every client receives them
        // within the full state. OnStartServer runs on all behaviours before any OnStartClient
        // below, so client code on a host finds the server side set up.
        b->ClearDirtyBits();
        b->OnStartServer();
    }
    if (isHost())
        for (NetworkBehaviour* b : identity->Behaviours()) {
            b->OnStartClient();
            if (identity->hasAuthority) b->OnStartAuthority();
        }
    if (!identity->ServerOnly) {
        if (InterestEnabled()) {
            // Placed at once and not at the next interest pass, so that a client that becomes
            // ready in between already finds the object in its query.
            grid_->Place(identity->netId, identity->transform().position());
            if (identity->FarRelevant) farGrid_->Place(identity->netId, identity->transform().position());
        }
        // Clients within range get the object now, without waiting for the next interest pass. The
        // others receive it when UpdateInterest finds them close enough.
        for (auto& c : connections_)
            if (c->ready && !c->local && (!InterestEnabled() || RelevantNow(*c, *identity))) SendSpawnTo(*c, *identity);
    }
    return true;
}

// The order of the fields is the order in which ClientHandleSpawn reads them, so both must change
// together. The template name is present only when the scene id is 0, and the reader relies on the
// same rule.
void NetworkManager::WriteSpawn(NetWriter& w, NetworkIdentity& identity, ConnectionId forConnection) {
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Spawn));
    w.WriteNetworkId(identity.netId);
    w.WriteVarU32(identity.sceneId);
    if (identity.sceneId == 0) w.WriteString(identity.assetId);
    std::uint8_t flags = 0;
    if (identity.connectionToClient == static_cast<std::int64_t>(forConnection)) flags |= 1;  // owned by you
    const Connection* c = FindConnection(forConnection);
    // A client's own player object normally has both bits and sends 3, another object it owns
    // sends 1, and an object of somebody else sends 0.
    if (c && c->player.Get() == &identity.gameObject()) flags |= 2;  // your player object
    w.WriteU8(flags);
    w.WriteVector3(identity.transform().position());
    w.WriteQuaternion(identity.transform().rotation());
    const auto& behaviours = identity.Behaviours();
    // Lets the client notice that its copy is built differently before it reads state into the
    // wrong behaviours.
    w.WriteU8(static_cast<std::uint8_t>(behaviours.size()));
    for (NetworkBehaviour* b : behaviours) b->SerializeAll(w);
}

void NetworkManager::SendSpawnTo(Connection& c, NetworkIdentity& identity) {
    // The host's client shares the server's object, and a server-only object is not told to
    // anybody.
    if (identity.ServerOnly || c.local || !server_) return;
    NetWriter w;
    WriteSpawn(w, identity, c.id);
    ServerSend(c.id, NetChannel::Reliable, w);
    // The spawn carries the full state: nothing is pending for this client.
    Connection::Known& k = c.known[identity.netId];
    // One empty mask per behaviour. SendDirtyState checks its index against this size, and
    // clearing older bits avoids sending again what the spawn has just carried.
    k.pendingBits.assign(identity.Behaviours().size(), 0);
    // Listed at most once, even when an object is spawned again for the same client; a double
    // entry would send it each call twice.
    if (std::find(identity.observers.begin(), identity.observers.end(), c.id) == identity.observers.end())
        identity.observers.push_back(c.id);
}

// Forgetting the object on both sides means that a later return into range is a fresh spawn with
// full state. The range flag tells the client whether an object of its scene should be hidden or
// destroyed.
void NetworkManager::SendUnspawnTo(Connection& c, NetworkIdentity& identity, bool outOfRange) {
    NetWriter w;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Unspawn));
    w.WriteNetworkId(identity.netId);
    w.WriteU8(outOfRange ? kUnspawnOutOfRange : kUnspawnDestroyed);
    ServerSend(c.id, NetChannel::Reliable, w);
    c.known.erase(identity.netId);
    std::erase(identity.observers, c.id);
}

void NetworkManager::UnspawnEverywhere(NetworkIdentity& identity) {
    // Copied because SendUnspawnTo erases entries from identity.observers while this loop runs.
    const std::vector<ConnectionId> observers = identity.observers;
    for (ConnectionId id : observers)
        if (Connection* c = FindConnection(id)) SendUnspawnTo(*c, identity, false);
    identity.observers.clear();
    grid_->Remove(identity.netId);
    farGrid_->Remove(identity.netId);
}

// Sends no messages. It serves for connections that have ended and for scene changes, where the
// clients drop their copies themselves.
void NetworkManager::ForgetKnown(Connection& c) {
    for (auto& [netId, k] : c.known)
        if (NetworkIdentity* identity = FindIdentity(netId)) std::erase(identity->observers, c.id);
    c.known.clear();
    c.pending.clear();
    c.movement.Reset();
}

void NetworkManager::ServerSend(ConnectionId connection, NetChannel channel, const NetWriter& message) {
    if (!server_) return;
    // The filter sees the finished message and may hold it back. Callers are not told, so their
    // records treat the message as sent.
    if (sendFilter_ && !sendFilter_(connection, channel, message.Data())) return;
    server_->Send(connection, channel, message);
}

// Takes the object off the network and leaves it in the world, where it can be spawned again under
// a new id. The clients are told first because that needs the net id, which is cleared at the end.
void NetworkManager::Unspawn(GameObject* object) {
    if (!object) return;
    NetworkIdentity* identity = object->GetComponent<NetworkIdentity>();
    if (!identity || !spawned_.count(identity->netId)) return;
    UnspawnEverywhere(*identity);
    spawned_.erase(identity->netId);
    identity->netId = 0;
    identity->isServer = false;
}

void NetworkManager::DestroyNetworked(GameObject* object) {
    if (!object) return;
    // Unspawning first clears isServer and the net id, so OnIdentityDestroyed does not tell the
    // clients a second time.
    Unspawn(object);
    world().Destroy(object);
}

// Also covers objects destroyed without Unspawn, for example together with their scene: the
// clients that have the object are told from here and the entry leaves the map.
void NetworkManager::OnIdentityDestroyed(NetworkIdentity& identity) {
    for (NetworkBehaviour* b : identity.Behaviours()) b->OnNetworkDestroy();
    if (identity.isServer && spawned_.count(identity.netId)) {
        UnspawnEverywhere(identity);
        spawned_.erase(identity.netId);
    }
    clientObjects_.erase(identity.netId);
}

// The form that refuses when the connection already has a player; ReplacePlayerForConnection is
// the one that swaps it.
bool NetworkManager::AddPlayerForConnection(ConnectionId connection, GameObject* player) {
    Connection* c = FindConnection(connection);
    if (!c || !player) return false;
    if (c->player) {
        Log::Warning("Connection " + std::to_string(connection) + " already has a player object");
        return false;
    }
    return ReplacePlayerForConnection(connection, player);
}

bool NetworkManager::ReplacePlayerForConnection(ConnectionId connection, GameObject* player) {
    Connection* c = FindConnection(connection);
    if (!c || !player) return false;
    GameObject* old = c->player.Get();
    // Set before Spawn, because RelevantNow and WriteSpawn compare against it: the owner then gets
    // the object wherever it stands, already marked as its player.
    c->player.Reset(player);
    NetworkIdentity* identity = player->GetComponent<NetworkIdentity>();
    const bool wasSpawned = identity && spawned_.count(identity->netId);
    if (!wasSpawned) {
        Spawn(player, connection);
        identity = player->GetComponent<NetworkIdentity>();
    } else {
        identity->connectionToClient = connection;
        if (!c->local && c->ready) {
            // The spawn has to precede the authority message, since a client ignores authority for
            // an object it does not have.
            if (!c->known.count(identity->netId)) SendSpawnTo(*c, *identity);  // its own, wherever it is
            NetWriter w;
            w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Authority));
            w.WriteNetworkId(identity->netId);
            w.WriteBool(true);
            ServerSend(connection, NetChannel::Reliable, w);
        }
    }
    // The old object only stops being the local player. It stays spawned and keeps its owner, so
    // removing it is up to the caller.
    if (old && old != player)
        if (auto* oldIdentity = old->GetComponent<NetworkIdentity>()) {
            oldIdentity->isLocalPlayer = false;
        }
    // No messages go to the host's own client, so the flags are set and the callbacks are run
    // directly on the shared object.
    if (c->local) {
        identity->hasAuthority = true;
        identity->isLocalPlayer = true;
        if (clientSide_) clientSide_->localPlayer.Reset(player);
        for (NetworkBehaviour* b : identity->Behaviours()) {
            b->OnStartAuthority();
            b->OnStartLocalPlayer();
        }
    } else if (c->ready) {
        // A client that is not ready is sent nothing here. It learns which object is its player
        // from the flags in the spawn once it reports ready.
        NetWriter w;
        w.WriteU8(static_cast<std::uint8_t>(NetMessageType::LocalPlayer));
        w.WriteNetworkId(identity->netId);
        ServerSend(connection, NetChannel::Reliable, w);
    }
    return true;
}

void NetworkManager::RemovePlayerForConnection(ConnectionId connection, bool destroy) {
    Connection* c = FindConnection(connection);
    if (!c) return;
    GameObject* player = c->player.Get();
    // Cleared before the callback, so that during OnServerRemovePlayer the connection already
    // counts as having no player. Without `destroy` the object stays spawned.
    c->player.Reset();
    if (!player) return;
    OnServerRemovePlayer(connection, player);
    if (destroy) DestroyNetworked(player);
}

GameObject* NetworkManager::PlayerObjectOf(ConnectionId connection) const {
    const Connection* c = FindConnection(connection);
    return c ? c->player.Get() : nullptr;
}

// Returns a copy, so a caller can disconnect clients while walking through the list.
std::vector<ConnectionId> NetworkManager::Connections() const {
    std::vector<ConnectionId> ids;
    for (auto& c : connections_) ids.push_back(c->id);
    return ids;
}

bool NetworkManager::IsReady(ConnectionId connection) const {
    const Connection* c = FindConnection(connection);
    return c && c->ready;
}

std::string NetworkManager::AddressOf(ConnectionId connection) const {
    const Connection* c = FindConnection(connection);
    return c ? c->address : std::string();
}

int NetworkManager::numPlayers() const {
    int n = 0;
    for (auto& c : connections_) n += c->player ? 1 : 0;
    return n;
}

void NetworkManager::ServerChangeScene(const std::string& sceneName) {
    if (!isServerActive()) return;
    Log::Info("Server changes scene to " + sceneName);
    networkSceneName_ = sceneName;
    // From here on a Ready that answers an earlier scene no longer counts.
    ++sceneSequence_;
    const double now = world().realtimeSinceStartup();
    for (auto& c : connections_) {
        c->ready = c->local;  // a host's own client loads with the server
        c->notReadySince = now;
        ForgetKnown(*c);      // clients drop their copies with the old scene
    }
    // Set before the load begins, because OnSceneLoaded ignores any load while it is false. It
    // also keeps scenes loaded for other reasons from being announced to the clients.
    changingScene_ = true;
    if (!world().LoadScene(sceneName)) {
        changingScene_ = false;
        return;
    }
    // Clients are told once the server has the scene (OnSceneLoaded).
}

void NetworkManager::PrepareSceneIdentities(int sceneHandle, bool serverSide) {
    // Scene objects are numbered in creation order, which every peer shares because every
    // peer builds the scene from the same file.
    std::uint32_t next = 1;
    for (NetworkIdentity* identity : world().FindObjectsOfType<NetworkIdentity>(true)) {
        // Identities of other scenes and those made from templates take no number. With A, B and C
        // in the scene and B made from a template, A becomes 1 and C becomes 2; server and client
        // must skip the same ones or their numbers no longer match.
        if (identity->gameObject().SceneHandle() != sceneHandle || !identity->assetId.empty()) continue;
        if (identity->netId != 0) continue;
        identity->sceneId = next++;
        if (serverSide) Spawn(&identity->gameObject());
        else identity->gameObject().SetActive(false);  // until the server spawns it
    }
}

void NetworkManager::OnSceneLoaded(const SceneInfo& scene) {
    if (isServerActive()) {
        // A load that ServerChangeScene did not ask for.
        if (!changingScene_) return;
        changingScene_ = false;
        // Spawned before the callback, so an override finds the scene's objects with net ids. The
        // remote clients are not ready yet and receive them when they answer the message below.
        PrepareSceneIdentities(scene.handle, true);
        OnServerSceneChanged(scene.name);
        NetWriter w;
        w.WriteU8(static_cast<std::uint8_t>(NetMessageType::SceneChange));
        w.WriteString(scene.name);
        w.WriteVarU32(sceneSequence_);
        const double now = world().realtimeSinceStartup();
        for (auto& c : connections_) {
            if (c->local) continue;
            ServerSend(c->id, NetChannel::Reliable, w);
            if (!c->ready) c->notReadySince = now;  // the server's own loading is not theirs
        }
        if (isHost()) {
            // The host's connection does not answer the scene message, so it is made ready
            // directly. The server side is told first and the client side after it.
            if (Connection* local = FindConnection(kLocalConnectionId)) {
                local->ready = true;
                OnServerReady(local->id);
            }
            OnClientSceneChanged(kServerConnectionId);
        }
        return;
    }
    if (isClientActive() && clientSide_ && clientSide_->pendingReady) {
        clientSide_->pendingReady = false;
        // The client's scene objects are numbered and hidden before OnClientSceneChanged, which by
        // default reports ready. The server's spawns come as the answer to that and look the
        // objects up by those numbers.
        PrepareSceneIdentities(scene.handle, false);
        OnClientSceneChanged(kServerConnectionId);
    }
}

// ============================================================================
// Server: what each client is sent (field updates, movement snapshots, calls)
// ============================================================================

void NetworkManager::SendDirtyState() {
    const double now = world().time();
    // Changed fields go into the pending bits of every client that has the object ...
    for (auto& [netId, ref] : spawned_) {
        NetworkIdentity* identity = ref.Get();
        if (!identity || identity->ServerOnly) continue;
        const auto& behaviours = identity->Behaviours();
        for (size_t i = 0; i < behaviours.size(); ++i) {
            NetworkBehaviour* b = behaviours[i];
            // Changes keep gathering in the dirty bits until the interval is over. With a
            // SendInterval of 0.1 s, a field changed 0.03 s after the last send waits another 0.07
            // s and goes out with whatever else changed by then.
            if (b->DirtyBits() == 0 || now - b->lastSendTime < b->SendInterval) continue;
            // Movement fields travel in the movement snapshots.
            const std::uint64_t bits = b->DirtyBits() & ~b->MovementBits();
            for (ConnectionId id : identity->observers) {
                // Only movement fields changed, so there is nothing to queue; the dirty bits are
                // still cleared below.
                if (bits == 0) break;
                Connection* c = FindConnection(id);
                if (!c) continue;
                auto k = c->known.find(netId);
                // A behaviour added after the spawn has no mask here, because the client's copy
                // does not have that behaviour.
                if (k == c->known.end() || i >= k->second.pendingBits.size()) continue;
                k->second.pendingBits[i] |= bits;
                if (!k->second.queued) {
                    k->second.queued = true;
                    c->pending.push_back(netId);
                }
            }
            // Cleared even when no client has the object: a client that gets it later receives the
            // full state.
            b->ClearDirtyBits();
            b->lastSendTime = now;
        }
    }
    // ... and each client gets its own: the current values of the fields it has not had,
    // at the far rate for objects it has only from afar.
    NetWriter w;
    for (auto& c : connections_) {
        if (!c->ready || c->local || c->pending.empty()) continue;
        // Objects still waiting are moved to the front of the same list and the rest is cut off.
        // From 7, 9 and 12, with only 9 held back, `keep` ends at 1 and the list becomes just 9.
        std::size_t keep = 0;
        for (NetworkId netId : c->pending) {
            auto k = c->known.find(netId);
            NetworkIdentity* identity = FindIdentity(netId);
            if (k == c->known.end() || !identity) continue;
            Connection::Known& known = k->second;
            // Its bits stay pending and further changes join them, so the far client later gets
            // one update in place of several.
            if (known.far && now - known.lastSend < farSendInterval) {
                c->pending[keep++] = netId;
                continue;
            }
            const auto& behaviours = identity->Behaviours();
            for (size_t i = 0; i < known.pendingBits.size() && i < behaviours.size(); ++i) {
                if (known.pendingBits[i] == 0) continue;
                w.Clear();
                w.WriteU8(static_cast<std::uint8_t>(NetMessageType::SyncDelta));
                w.WriteNetworkId(netId);
                w.WriteU8(static_cast<std::uint8_t>(i));
                // Writes the values as they are now. A field that changed three times since the
                // last send is sent once, with its latest value.
                behaviours[i]->SerializeFields(w, known.pendingBits[i]);
                ServerSend(c->id, behaviours[i]->SendChannel, w);
                known.pendingBits[i] = 0;
            }
            known.queued = false;
            known.lastSend = now;
        }
        c->pending.resize(keep);
    }
}

void NetworkManager::SendMovement() {
    const double now = world().time();
    std::vector<MovementObject> objects;
    std::vector<NetworkId> written;
    NetWriter w;
    for (auto& c : connections_) {
        // The interval is counted per client, so clients that joined at different times need not
        // all be served in the same frame.
        if (!c->ready || c->local || now - c->lastSnapshot < snapshotInterval) continue;
        c->lastSnapshot = now;
        objects.clear();
        for (auto& [netId, known] : c->known) {
            if (known.far && now - known.lastMovementSend < farSendInterval) continue;
            NetworkIdentity* identity = FindIdentity(netId);
            if (!identity || identity->MovementFields().empty()) continue;
            // Points into the identity, which is why the list is refilled for each client and not
            // kept beyond this call.
            objects.push_back(MovementObject{netId, &identity->MovementFields()});
        }
        if (objects.empty()) continue;
        // `known` is an unordered map; sorting gives the snapshot an order that does not depend on
        // how the map happens to be laid out.
        std::sort(objects.begin(), objects.end(), [](const MovementObject& a, const MovementObject& b) { return a.id < b.id; });
        w.Clear();
        written.clear();
        if (!c->movement.Write(w, objects, written)) continue;
        ServerSend(c->id, NetChannel::Unreliable, w);
        // Only objects that really went into the snapshot start their far interval again. One that
        // was left out is due again next time.
        for (NetworkId id : written) c->known[id].lastMovementSend = now;
    }
}

// A target of 0 or more addresses one connection, a negative one every ready client that has the
// object. The call is dropped without a notice when the behaviour is not part of a networked
// object or the object is server-only.
void NetworkManager::SendRpc(NetworkBehaviour& behaviour, int functionIndex, std::int64_t targetConnection,
                             const NetWriter& args, NetChannel channel) {
    NetworkIdentity* identity = behaviour.identity();
    if (!identity || !server_ || identity->ServerOnly) return;
    const int index = identity->IndexOf(&behaviour);
    if (index < 0) return;
    NetWriter w;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Rpc));
    w.WriteNetworkId(identity->netId);
    w.WriteU8(static_cast<std::uint8_t>(index));
    w.WriteVarU32(static_cast<std::uint32_t>(functionIndex));
    w.WriteFixed(args.Data());
    // Only clients that have the object hear about it: another client could not run it.
    if (targetConnection >= 0) {
        Connection* c = FindConnection(static_cast<ConnectionId>(targetConnection));
        if (c && !c->local && c->known.count(identity->netId)) ServerSend(c->id, channel, w);
        return;
    }
    // SendSpawnTo does not register the host's own connection as an observer, so no call is sent
    // to it here.
    for (ConnectionId id : identity->observers)
        if (const Connection* c = FindConnection(id); c && c->ready) ServerSend(id, channel, w);
}

// ============================================================================
// Server: interest
// ============================================================================

void NetworkManager::SetViewpoint(ConnectionId connection, GameObject* viewpoint) {
    if (Connection* c = FindConnection(connection)) {
        c->viewpoint.Reset(viewpoint);
        // Passing null also drops the remembered place. That differs from a viewpoint that is
        // destroyed later, whose last position goes on being used.
        c->hasViewAt = viewpoint != nullptr;
        if (viewpoint) c->lastViewAt = viewpoint->transform().position();
    }
}

GameObject* NetworkManager::ViewpointOf(ConnectionId connection) const {
    const Connection* c = FindConnection(connection);
    return c ? c->viewpoint.Get() : nullptr;
}

// True for remote clients that have been sent the object. For the host's own connection it is
// false, since nothing is sent there.
bool NetworkManager::IsObserver(ConnectionId connection, NetworkId id) const {
    const Connection* c = FindConnection(connection);
    return c && c->known.count(id) != 0;
}

// Fills in no, one or two points and returns how many. Only that many entries may be read. A
// connection that has not had a player or a viewpoint yet gives 0, and then distance makes nothing
// relevant.
int NetworkManager::ViewpointsOf(const Connection& c, Vector3 (&points)[2]) const {
    int n = 0;
    GameObject* player = c.player.Get();
    if (player && !player->IsBeingDestroyed()) points[n++] = player->transform().position();
    else if (c.hasPlayerAt) points[n++] = c.lastPlayerAt;
    GameObject* view = c.viewpoint.Get();
    // A viewpoint that is the player itself is not counted twice.
    if (view && view != player && !view->IsBeingDestroyed()) points[n++] = view->transform().position();
    else if (!view && c.hasViewAt) points[n++] = c.lastViewAt;
    return n;
}

// Answers for one object at the moment it is spawned, by the plain radius without the keeping
// margin, as the client cannot have the object yet.
bool NetworkManager::RelevantNow(const Connection& c, NetworkIdentity& identity) const {
    if (identity.AlwaysRelevant || identity.connectionToClient == static_cast<std::int64_t>(c.id)) return true;
    if (c.player.Get() == &identity.gameObject()) return true;
    Vector3 points[2];
    const int n = ViewpointsOf(c, points);
    // The larger of the two, so a far radius set below the normal one does not shrink the range of
    // far-relevant objects.
    const float radius = identity.FarRelevant ? std::max(interestRadius, farInterestRadius) : interestRadius;
    const Vector3 p = identity.transform().position();
    for (int i = 0; i < n; ++i) {
        // Height does not count. With a radius of 100, an offset of 60 and 80 gives 3600 + 6400 =
        // 10000, which is just within range at any altitude.
        const float dx = p.x - points[i].x, dz = p.z - points[i].z;
        if (dx * dx + dz * dz <= radius * radius) return true;
    }
    return false;
}

void NetworkManager::UpdateInterest() {
    if (!InterestEnabled()) return;
    const double now = world().time();
    if (now - lastInterestUpdate_ < kInterestPeriod) return;
    lastInterestUpdate_ = now;
    // Cells of half the radius: a query visits about 5 x 5 of them.
    const float nearCell = std::max(16.0f, interestRadius * kInterestKeep / 2.0f);
    const float farCell = std::max(nearCell, std::max(interestRadius, farInterestRadius) * kInterestKeep / 2.0f);
    // The cells depend on the radii, which may change while the server runs. The loop below places
    // every object anew after such a change.
    if (grid_->CellSize() != nearCell) grid_->Reset(nearCell);
    if (farGrid_->CellSize() != farCell) farGrid_->Reset(farCell);
    alwaysRelevant_.clear();
    // The lists are emptied but stay in the map, so their memory is used again by the next pass.
    for (auto& [owner, ids] : ownedBy_) ids.clear();
    for (auto& [netId, ref] : spawned_) {
        NetworkIdentity* identity = ref.Get();
        if (!identity || identity->ServerOnly) continue;
        grid_->Place(netId, identity->transform().position());
        if (identity->FarRelevant) farGrid_->Place(netId, identity->transform().position());
        else farGrid_->Remove(netId);
        if (identity->AlwaysRelevant) alwaysRelevant_.push_back(netId);
        if (identity->connectionToClient >= 0) ownedBy_[identity->connectionToClient].push_back(netId);
    }
    for (auto& c : connections_) {
        // Recorded in every pass while the body exists, so after its removal the remembered place
        // is the one from the last pass.
        if (GameObject* player = c->player.Get(); player && !player->IsBeingDestroyed()) {
            c->lastPlayerAt = player->transform().position();
            c->hasPlayerAt = true;
        }
        if (GameObject* view = c->viewpoint.Get(); view && !view->IsBeingDestroyed()) c->lastViewAt = view->transform().position();
        if (c->ready && !c->local) RefreshInterest(*c);
    }
}

// Works in three steps: gather everything the client should have, add whatever carries those
// objects, then compare with what it has and send only the difference. It uses the lists
// UpdateInterest built in its last pass.
void NetworkManager::RefreshInterest(Connection& c) {
    // What the client should have now: near (everything) or far (FarRelevant only).
    auto& wanted = interestWanted_;  // net id -> far (kept across calls: no allocation per pass)
    wanted.clear();
    auto want = [&](NetworkId id, bool far) {
        auto [it, inserted] = wanted.try_emplace(id, far);
        // Near wins over far. An object found by the near query and again by the far one gives
        // false && true, so it stays near and is updated at the full rate.
        if (!inserted) it->second = it->second && far;
    };
    for (NetworkId id : alwaysRelevant_) want(id, false);
    if (auto owned = ownedBy_.find(static_cast<std::int64_t>(c.id)); owned != ownedBy_.end())
        for (NetworkId id : owned->second) want(id, false);
    if (GameObject* player = c.player.Get())
        if (auto* identity = player->GetComponent<NetworkIdentity>(); identity && identity->netId) want(identity->netId, false);
    Vector3 points[2];
    const int n = ViewpointsOf(c, points);
    const float nearRadius = interestRadius;
    const float farRadius = std::max(interestRadius, farInterestRadius);
    // Everything near, on the grid of every object; far-relevant objects (characters) out
    // to the far radius, on their own grid, so the wide query never walks the items.
    auto& hits = interestHits_;
    for (int pass = 0; pass < 2; ++pass) {
        hits.clear();
        const bool far = pass == 1;
        for (int i = 0; i < n; ++i)
            (far ? farGrid_ : grid_)->Query(points[i], (far ? farRadius : nearRadius) * kInterestKeep, hits);
        for (const InterestGrid::Hit& hit : hits) {
            // Objects come in at the radius and go out at the wider limit. With a radius of 100,
            // an unknown object at 105 is not sent, while one the client already has stays until
            // it is beyond 110. The query above uses the wider limit for both.
            const float keep = c.known.count(hit.id) ? kInterestKeep : 1.0f;
            const float limit = (far ? farRadius : nearRadius) * keep;
            if (hit.distanceSquared <= limit * limit) want(hit.id, far);
        }
    }
    // A networked object that carries a relevant one (a vehicle with its passenger) comes with it.
    auto& carried = interestCarried_;
    // Gathered in a list of their own, because want() inserts into `wanted` and that must not
    // happen while it is being walked.
    carried.clear();
    for (const auto& [id, far] : wanted) {
        NetworkIdentity* identity = FindIdentity(id);
        if (!identity) continue;
        // Goes all the way up, so a carrier that is itself carried comes too. Each takes over the
        // near or far mark of the object that brought it in.
        for (Transform* t = identity->transform().parent(); t; t = t->parent())
            if (auto* up = t->gameObject().GetComponent<NetworkIdentity>(); up && up->netId && spawned_.count(up->netId))
                carried.emplace_back(up->netId, far);
    }
    for (const auto& [id, far] : carried) want(id, far);

    // Entering objects are spawned with their full state, leaving ones removed.
    for (const auto& [id, far] : wanted) {
        auto k = c.known.find(id);
        if (k == c.known.end()) {
            NetworkIdentity* identity = FindIdentity(id);
            if (!identity || identity->ServerOnly) continue;
            SendSpawnTo(c, *identity);
            // SendSpawnTo has just created this entry with `far` unset. Starting lastSend now
            // keeps the next field update of a far object a full interval away.
            Connection::Known& known = c.known[id];
            known.far = far;
            known.lastSend = world().time();
        } else {
            k->second.far = far;
        }
    }
    auto& leaving = interestLeaving_;
    // Gathered first because SendUnspawnTo erases from c.known, which would upset a loop running
    // over it.
    leaving.clear();
    for (const auto& [id, known] : c.known)
        if (!wanted.count(id)) leaving.push_back(id);
    for (NetworkId id : leaving)
        if (NetworkIdentity* identity = FindIdentity(id)) SendUnspawnTo(c, *identity, true);
        else c.known.erase(id);
}

void NetworkManager::SendCommand(NetworkBehaviour& behaviour, int functionIndex, const NetWriter& args,
                                 NetChannel channel) {
    NetworkIdentity* identity = behaviour.identity();
    // Commands sent before the connection is made are dropped, not kept for later.
    if (!identity || !client_ || !clientSide_ || !clientSide_->connected) return;
    const int index = identity->IndexOf(&behaviour);
    if (index < 0) return;
    NetWriter w;
    // The order in which HandleCommand reads: net id, behaviour index, function index, then the
    // arguments.
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Command));
    w.WriteNetworkId(identity->netId);
    w.WriteU8(static_cast<std::uint8_t>(index));
    w.WriteVarU32(static_cast<std::uint32_t>(functionIndex));
    w.WriteFixed(args.Data());
    client_->Send(kServerConnectionId, channel, w);
}

// ============================================================================
// Client: messages from the server
// ============================================================================

void NetworkManager::HandleClientMessage(std::span<const std::uint8_t> data) {
    NetReader r(data);
    const auto type = static_cast<NetMessageType>(r.ReadU8("message type"));
    if (!r.Failed()) {
        // A host's client shares the server's objects, so applying object messages there would
        // write the server's state back onto itself. Scene, refusal and custom messages are still
        // handled.
        const bool local = clientSide_ && clientSide_->local;
        switch (type) {
            case NetMessageType::SceneChange: ClientHandleSceneChange(r); break;
            case NetMessageType::Spawn:
                if (!local) ClientHandleSpawn(r);
                break;
            case NetMessageType::Unspawn:
                if (!local) ClientHandleUnspawn(r);
                break;
            case NetMessageType::SyncDelta:
                if (!local) ClientHandleSyncDelta(r);
                break;
            case NetMessageType::Rpc:
                if (!local) ClientHandleRpc(r);
                break;
            case NetMessageType::MovementSnapshot: {
                if (local) break;
                std::uint32_t sequence = 0;
                // The lookup gives null for an object this client has no copy of. Only snapshots
                // that were applied are acknowledged, so the server does not count on data that
                // this client does not have.
                const auto result = clientSide_->movement.Read(
                    r,
                    [this](NetworkId id) -> const std::vector<SyncVarBase*>* {
                        auto it = clientObjects_.find(id);
                        NetworkIdentity* identity = it == clientObjects_.end() ? nullptr : it->second.Get();
                        return identity ? &identity->MovementFields() : nullptr;
                    },
                    sequence);
                if (result == MovementReceiver::Result::Applied) clientSide_->movementAck = sequence;
                break;
            }
            case NetMessageType::LocalPlayer: ClientHandleLocalPlayer(r); break;
            case NetMessageType::ProtocolRefused: {
                const std::string text = r.ReadString(limits_.maxString, "refusal");
                r.ExpectEnd("refusal");
                if (r.Failed()) break;
                Log::Error(text);
                // Kept because the server ends the connection right after this message, and the
                // text says why.
                refusal_ = text;
                break;
            }
            case NetMessageType::Authority: {
                const NetworkId id = r.ReadNetworkId("net id");
                const bool authority = r.ReadBool("authority");
                if (r.Failed()) break;
                if (NetworkIdentity* identity = FindIdentity(id)) {
                    identity->hasAuthority = authority;
                    for (NetworkBehaviour* b : identity->Behaviours())
                        authority ? b->OnStartAuthority() : b->OnStopAuthority();
                }
                break;
            }
            case NetMessageType::CustomToClient: {
                const std::uint16_t id = r.ReadU16("message id");
                if (r.Failed()) break;
                auto it = clientHandlers_.find(id);
                if (it == clientHandlers_.end()) {
                    Log::Warning("Unknown message id " + std::to_string(id) + " from the server ignored");
                    break;
                }
                // A handler that reads beyond the end marks the reader as failed, which leads to
                // the disconnect below.
                it->second(kServerConnectionId, r);
                break;
            }
            default: r.Fail("unknown message type " + std::to_string(static_cast<int>(type))); break;
        }
    }
    if (r.Failed()) {
        // The server is trusted, but a broken message must not corrupt this client: leave.
        Log::Error("Malformed message from the server (" + r.Error() + "); disconnecting");
        if (client_) client_->Disconnect(kServerConnectionId, DisconnectReason::Error);
    }
}

// Takes the client into the server's scene. Either it is there already and reports ready at once,
// or it loads the scene and OnSceneLoaded goes on from there.
void NetworkManager::ClientHandleSceneChange(NetReader& r) {
    const std::string name = r.ReadString(kMaxSceneName, "scene name");
    const std::uint32_t sequence = r.ReadVarU32("scene sequence");
    r.ExpectEnd("scene change");
    if (r.Failed()) return;
    clientSide_->sceneSequence = sequence;
    if (!name.empty() && !TemplateLibrary::IsValidName(name)) {
        r.Fail("bad scene name");
        return;
    }
    if (clientSide_->local) return;  // a host's client shares the server's scene
    clientSide_->movement.Reset();
    // Must be cleared before OnClientSceneChanged is called, because ClientReady does nothing
    // while the flag is still set.
    clientSide_->ready = false;
    OnClientNotReady(kServerConnectionId);
    // The same name alone is not enough. If the server loads its current scene again, this client
    // still has copies from the last round and must load it again as well; a load still under way
    // must not be taken for a finished one either.
    if (name.empty() || (world().ActiveSceneName() == name && clientObjects_.empty() && !clientSide_->pendingReady)) {
        // Already there (joined into the scene the server is in).
        PrepareSceneIdentities(world().ActiveSceneHandle(), false);
        OnClientSceneChanged(kServerConnectionId);
        return;
    }
    // Set before the load begins, as OnSceneLoaded acts only while it is true.
    clientSide_->pendingReady = true;
    // Objects of the old scene go with it; the server sends the new scene's objects
    // once this client reports ready.
    for (auto it = clientObjects_.begin(); it != clientObjects_.end();) {
        NetworkIdentity* identity = it->second.Get();
        // Only map entries are dropped here; the objects themselves are left to the scene load. A
        // copy with scene handle -1 keeps its entry, so a later spawn with the same id finds it
        // and refreshes it.
        if (!identity || identity->gameObject().SceneHandle() != -1) it = clientObjects_.erase(it);
        else ++it;
    }
    if (!world().LoadScene(name)) {
        clientSide_->pendingReady = false;
        Log::Error("The server's scene \"" + name + "\" is not in this client's data");
    }
}

void NetworkManager::ClientHandleSpawn(NetReader& r) {
    const NetworkId netId = r.ReadNetworkId("net id");
    const std::uint32_t sceneId = r.ReadVarU32("scene id");
    std::string assetId;
    if (sceneId == 0) assetId = r.ReadString(kMaxTemplateName, "template name");
    const std::uint8_t flags = r.ReadU8("flags");
    const Vector3 position = r.ReadVector3("position");
    const Quaternion rotation = r.ReadQuaternion("rotation");
    const std::uint8_t behaviourCount = r.ReadU8("behaviour count");
    // The whole header is read before anything is made, so a message cut short there leaves no
    // half-built object behind.
    if (r.Failed()) return;
    if (netId == 0) {
        r.Fail("spawn with net id 0");
        return;
    }
    // A copy that already exists is kept: its fields are read again below, while its position
    // stays as it is.
    NetworkIdentity* identity = FindIdentity(netId);
    if (!identity) {
        GameObject* object = nullptr;
        if (sceneId != 0) {
            for (NetworkIdentity* candidate : world().FindObjectsOfType<NetworkIdentity>(true))
                if (candidate->sceneId == sceneId && candidate->netId == 0) {
                    object = &candidate->gameObject();
                    break;
                }
            if (!object) {
                Log::Warning("Spawn of scene object " + std::to_string(sceneId) + " which this client does not have (scene " + world().ActiveSceneName() + ")");
                // Not treated as a malformed message, so the client stays connected. Later updates
                // for this id find no object and are ignored.
                return;
            }
            object->transform().SetPositionAndRotation(position, rotation);
            object->SetActive(true);
        } else {
            // Names from the network are held to the registered templates; anything else ends the
            // connection.
            if (!IsSpawnableTemplate(assetId)) {
                r.Fail("spawn of template \"" + assetId + "\" which is not registered for spawning");
                return;
            }
            object = world().Instantiate(assetId, position, rotation);
            if (!object) return;
        }
        identity = object->GetComponent<NetworkIdentity>();
        if (!identity) identity = object->AddComponent<NetworkIdentity>();
        identity->netId = netId;
        identity->assetId = assetId;
        identity->isClient = true;
        // A scene object coming back into range still carries the mark from its last removal.
        identity->removedOutOfRange = false;
        for (NetworkBehaviour* b : identity->Behaviours()) b->removedOutOfRange_ = false;
        clientObjects_[netId] = Ref<NetworkIdentity>(identity);
    }
    const auto& behaviours = identity->Behaviours();
    // Each behaviour reads on from where the one before it stopped, so with different counts the
    // rest of the message would be misread.
    if (behaviourCount != behaviours.size()) {
        r.Fail("spawn of object " + std::to_string(netId) + " with " + std::to_string(behaviourCount) +
               " behaviours; this client's copy has " + std::to_string(behaviours.size()));
        return;
    }
    for (NetworkBehaviour* b : behaviours)
        if (!b->DeserializeAll(r, limits_)) return;
    r.ExpectEnd("spawn");
    if (r.Failed()) return;
    identity->hasAuthority = (flags & 1) != 0;
    // The callbacks come after all behaviours have their values, so one behaviour can rely on the
    // state of another. The order is client start, then authority, then local player.
    for (NetworkBehaviour* b : behaviours) b->OnStartClient();
    if (identity->hasAuthority)
        for (NetworkBehaviour* b : behaviours) b->OnStartAuthority();
    if (flags & 2) {
        identity->isLocalPlayer = true;
        clientSide_->localPlayer.Reset(&identity->gameObject());
        for (NetworkBehaviour* b : behaviours) b->OnStartLocalPlayer();
    }
}

// Removes the client's copy. An id it does not know is ignored, since the object may already be
// gone here.
void NetworkManager::ClientHandleUnspawn(NetReader& r) {
    const NetworkId netId = r.ReadNetworkId("net id");
    const std::uint8_t reason = r.ReadU8("unspawn reason");
    r.ExpectEnd("unspawn");
    if (r.Failed()) return;
    if (reason != kUnspawnDestroyed && reason != kUnspawnOutOfRange) {
        r.Fail("unknown unspawn reason " + std::to_string(reason));
        return;
    }
    auto it = clientObjects_.find(netId);
    if (it == clientObjects_.end()) return;
    NetworkIdentity* identity = it->second.Get();
    // Taken out of the map before the object is destroyed or hidden, so nothing finds it by its id
    // from here on.
    clientObjects_.erase(it);
    if (!identity) return;
    // Marked before any callback, so that OnNetworkDestroy can tell leaving the range from being
    // destroyed.
    identity->removedOutOfRange = reason == kUnspawnOutOfRange;
    for (NetworkBehaviour* b : identity->Behaviours()) b->removedOutOfRange_ = identity->removedOutOfRange;
    if (identity->removedOutOfRange && identity->sceneId != 0) {
        // An object of the scene stays in this client's scene, hidden until it comes back.
        for (NetworkBehaviour* b : identity->Behaviours()) b->OnNetworkDestroy();
        // Back to 0, which is what ClientHandleSpawn looks for together with the scene number when
        // the object returns.
        identity->netId = 0;
        identity->isClient = false;
        identity->gameObject().SetActive(false);
        return;
    }
    world().Destroy(&identity->gameObject());
}

void NetworkManager::ClientHandleSyncDelta(NetReader& r) {
    const NetworkId netId = r.ReadNetworkId("net id");
    const std::uint8_t index = r.ReadU8("behaviour index");
    if (r.Failed()) return;
    NetworkIdentity* identity = FindIdentity(netId);
    if (!identity) return;  // an update that crossed its object's removal
    const auto& behaviours = identity->Behaviours();
    if (index >= behaviours.size()) {
        r.Fail("update for behaviour " + std::to_string(index) + " of object " + std::to_string(netId));
        return;
    }
    // Bytes left over after the fields also count as malformed, because they mean the two sides
    // disagree about the layout.
    if (behaviours[index]->DeserializeDelta(r, limits_)) r.ExpectEnd("update");
}

void NetworkManager::ClientHandleRpc(NetReader& r) {
    const NetworkId netId = r.ReadNetworkId("net id");
    const std::uint8_t index = r.ReadU8("behaviour index");
    const std::uint32_t functionIndex = r.ReadVarU32("function index");
    if (r.Failed()) return;
    NetworkIdentity* identity = FindIdentity(netId);
    // The call may have crossed the removal of its object.
    if (!identity) return;
    const auto& behaviours = identity->Behaviours();
    if (index >= behaviours.size()) {
        r.Fail("call for behaviour " + std::to_string(index) + " of object " + std::to_string(netId));
        return;
    }
    NetworkBehaviour& b = *behaviours[index];
    const auto& functions = NetProtocols::Of(b.Type());
    // The counterpart of the test in HandleCommand: here commands are the kind that is refused,
    // since they run on the server.
    if (functionIndex >= functions.size() || functions[functionIndex]->kind == NetFunctionKind::Command) {
        r.Fail("unknown call " + std::to_string(functionIndex));
        return;
    }
    std::string refusal;
    // A call refused for its values is logged and skipped while the connection stays up.
    if (functions[functionIndex]->invokeFromWire(*functions[functionIndex], b, r, limits_, refusal) ==
        NetInvokeResult::OutOfRange)
        Log::Warning("Call " + functions[functionIndex]->name + " from the server refused: " + refusal);
}

void NetworkManager::ClientHandleLocalPlayer(NetReader& r) {
    const NetworkId netId = r.ReadNetworkId("net id");
    r.ExpectEnd("local player");
    if (r.Failed()) return;
    // The former player gives up the mark first, so that two objects are not the local player at
    // the same time.
    if (GameObject* old = clientSide_->localPlayer.Get())
        if (auto* oldIdentity = old->GetComponent<NetworkIdentity>()) oldIdentity->isLocalPlayer = false;
    NetworkIdentity* identity = FindIdentity(netId);
    if (!identity) return;
    identity->isLocalPlayer = true;
    identity->hasAuthority = true;
    clientSide_->localPlayer.Reset(&identity->gameObject());
    for (NetworkBehaviour* b : identity->Behaviours()) {
        b->OnStartAuthority();
        b->OnStartLocalPlayer();
    }
}

// Reports ready once per scene; ClientHandleSceneChange clears the flag for the next one. On a
// host only the flag is set, because the server marks its own connection ready itself.
void NetworkManager::ClientReady() {
    if (!client_ || !clientSide_ || clientSide_->ready) return;
    clientSide_->ready = true;
    if (clientSide_->local) return;
    Log::Info("Ready in the server's scene \"" + world().ActiveSceneName() + "\"");
    NetWriter w;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::Ready));
    w.WriteVarU32(clientSide_->sceneSequence);
    client_->Send(kServerConnectionId, NetChannel::Reliable, w);
}

void NetworkManager::ClientAddPlayer() {
    if (!client_ || !clientSide_) return;
    if (clientSide_->local) {
        // The host asks the server side directly. The test stands in for the one that
        // HandleServerMessage makes for remote clients, which allows one player object per
        // connection.
        if (!PlayerObjectOf(kLocalConnectionId)) OnServerAddPlayer(kLocalConnectionId);
        return;
    }
    NetWriter w;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::AddPlayer));
    client_->Send(kServerConnectionId, NetChannel::Reliable, w);
}

GameObject* NetworkManager::LocalPlayer() const { return clientSide_ ? clientSide_->localPlayer.Get() : nullptr; }

std::uint64_t NetworkManager::ProtocolFingerprint() const {
    // A value set by hand goes before the computed one; 0 means that none was set.
    return protocolFingerprint != 0 ? protocolFingerprint : NetProtocols::Fingerprint();
}

std::string NetworkManager::FingerprintText(std::uint64_t fingerprint) {
    // Sixteen digits and the terminator take 17 characters. The value is padded with zeros, so 255
    // reads 00000000000000ff and two fingerprints line up in the log.
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fingerprint));
    return text;
}

// ============================================================================
// Custom messages
// ============================================================================

void NetworkManager::RegisterClientHandler(std::uint16_t id, CustomHandler handler) { clientHandlers_[id] = std::move(handler); }
// Registering an id again replaces its handler.
void NetworkManager::RegisterServerHandler(std::uint16_t id, CustomHandler handler) { serverHandlers_[id] = std::move(handler); }

// The receiving handler starts reading right after the id, so it must read the body just as it was
// written here.
void NetworkManager::SendToClient(ConnectionId connection, std::uint16_t id, const NetWriter& body) {
    if (!server_) return;
    NetWriter w;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::CustomToClient));
    w.WriteU16(id);
    w.WriteFixed(body.Data());
    ServerSend(connection, NetChannel::Reliable, w);
}

void NetworkManager::SendToAllClients(std::uint16_t id, const NetWriter& body) {
    // Goes to every connection, including the host's own and those still loading a scene.
    for (auto& c : connections_) SendToClient(c->id, id, body);
}

void NetworkManager::SendToServer(std::uint16_t id, const NetWriter& body) {
    if (!client_) return;
    NetWriter w;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::CustomToServer));
    w.WriteU16(id);
    w.WriteFixed(body.Data());
    client_->Send(kServerConnectionId, NetChannel::Reliable, w);
}

// ============================================================================
// Session events: the layer's own handling
// ============================================================================

void NetworkManager::OnServerConnect(ConnectionId) {}

// Destroys only the player object. Whatever else the connection owned stays spawned with owner -1,
// so owner-only commands for it are refused from then on.
void NetworkManager::OnServerDisconnect(ConnectionId connection) {
    // The connection's objects go with it.
    if (GameObject* player = PlayerObjectOf(connection)) DestroyNetworked(player);
    std::vector<GameObject*> owned;
    for (auto& [id, ref] : spawned_)
        if (NetworkIdentity* identity = ref.Get())
            if (identity->connectionToClient == static_cast<std::int64_t>(connection)) identity->connectionToClient = -1;
}

void NetworkManager::OnServerReady(ConnectionId) {}

void NetworkManager::OnServerAddPlayer(ConnectionId connection) {
    // Without a player template the request has no effect; a session that makes its players
    // differently overrides this method.
    if (playerPrefab.empty()) return;
    GameObject* player = world().Instantiate(playerPrefab);
    if (player) AddPlayerForConnection(connection, player);
}

void NetworkManager::OnServerRemovePlayer(ConnectionId, GameObject*) {}

void NetworkManager::OnServerSceneChanged(const std::string&) {}

void NetworkManager::OnClientConnect(ConnectionId) {
    // A host's own client is ready with the server; a remote client waits for the
    // server's scene (the scene message comes right after the connection).
    if (clientSide_ && clientSide_->local) {
        ClientReady();
        if (autoCreatePlayer) ClientAddPlayer();
    }
}

void NetworkManager::OnClientDisconnect(ConnectionId) {}

void NetworkManager::OnClientError(ConnectionId, int errorCode) {
    Log::Warning("Client error " + std::to_string(errorCode));
}

void NetworkManager::OnClientSceneChanged(ConnectionId) {
    // Ready has to be sent before the player request, as the server drops a request from a
    // connection that is not ready.
    ClientReady();
    // A player object that outlived the scene change makes a new request needless.
    if (autoCreatePlayer && !LocalPlayer()) ClientAddPlayer();
}

KORVO_COMPONENT(NetworkManager, Field("networkAddress", &NetworkManager::networkAddress),
                Field("networkPort", &NetworkManager::networkPort), Field("maxConnections", &NetworkManager::maxConnections),
                Field("maxConnectionsPerAddress", &NetworkManager::maxConnectionsPerAddress),
                Field("matchName", &NetworkManager::matchName), Field("playerPrefab", &NetworkManager::playerPrefab),
                Field("spawnPrefabs", &NetworkManager::spawnPrefabs),
                Field("autoCreatePlayer", &NetworkManager::autoCreatePlayer),
                Field("commandsPerSecond", &NetworkManager::commandsPerSecond),
                Field("commandBurst", &NetworkManager::commandBurst),
                Field("interestRadius", &NetworkManager::interestRadius),
                Field("farInterestRadius", &NetworkManager::farInterestRadius),
                Field("farSendInterval", &NetworkManager::farSendInterval),
                Field("snapshotInterval", &NetworkManager::snapshotInterval))
