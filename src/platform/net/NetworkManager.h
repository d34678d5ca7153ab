#pragma once
// The session: hosts (server, optionally with this process's own client), or joins a
// server, over the transport; spawns networked objects on every peer, keeps their
// synchronized fields current, carries commands and calls, changes scenes on every peer
// with a ready step, keeps one player object per connection, and carries custom messages
// with 16-bit ids. One per world, on a long-lived object. The virtual On... events are the
// session events: the base implementation is the session layer's own handling, and a
// game class that overrides one calls the base where its order says.
//
// Interest (interestRadius > 0): each remote client has only the objects relevant to it
// (NetworkIdentity.h says which); an object entering a client's interest is spawned there
// with its full state, one leaving it is unspawned with the reason "out of range". "To
// every client" means "to every client that has the object": field updates and broadcast
// calls go to the object's observers only, and a call about an object a client does not
// have (a broadcast or a targeted call) is not sent to it; what every client must hear
// belongs on an always-relevant object (the match rules carry the registry and scores).
// With interestRadius 0 every ready client has every object.
//
// Movement fields (SyncVars of quantized types) reach each client in its own movement
// snapshots, every snapshotInterval, as deltas against the last snapshot that client
// acknowledged (MovementRecord.h); every other field in dirty-mask updates, exact.
// A remote client opens with its protocol fingerprint; one of another build is refused
// with a message that names both fingerprints. A remote client that has not reported ready
// (the server's scene loaded) within readyTimeout of joining or of a scene change is kicked:
// the transport gives a game slot to any connection that speaks, this makes it earn it.
//
// Index: settings · starting and stopping · server operations · interest · client
// operations · custom messages · events · internals.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/NetSerialize.h"
#include "platform/net/NetSettings.h"
#include "platform/net/NetTypes.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Signal.h"

class InterestGrid;
struct InterestGridHit;
class NetTransport;
struct NetAddress;
class NetworkIdentity;
class NetworkBehaviour;
struct NetFunction;
struct SceneInfo;

class NetworkManager : public Component {
public:
    NetworkManager();
    ~NetworkManager() override;

    // ---- Settings (from the scene) ----
    std::string networkAddress = "localhost";
    int networkPort = 7777;
    std::string bindAddress;  // server: local address to listen on ("" for all)
    int maxConnections = 4;
    // Connections from one IP address. Players behind one router share an address, and
    // every client of a relayed host arrives from the relay's: raise it for relay hosting.
    int maxConnectionsPerAddress = 2;
    // Seconds a remote client has to load the server's scene and report ready, counted
    // from its connect and from each scene change; then its connection ends (generous:
    // a slow phone loads a level in a few seconds).
    float readyTimeout = 20.0f;
    // Server: the transport's limits (spare handshake peers, identify time-out, receive
    // budget and buffer, ...); port, bind address and connection counts come from the
    // fields above.
    NetSettings serverSettings;
    std::string matchName = "default";
    TemplateRef playerPrefab;              // the player object made for a connection
    std::vector<TemplateRef> spawnPrefabs;  // every template that may be spawned
    bool autoCreatePlayer = true;
    float commandsPerSecond = 60.0f;  // per connection, sustained
    float commandBurst = 120.0f;      // per connection, at once
    int floodStrikes = 3;             // seconds in a row over the limit before a kick
    int maxStringLength = 4096;
    int maxListCount = 1024;
    // Interest management: metres (horizontal) around a client's player object and
    // viewpoint; 0 sends every object to every ready client.
    float interestRadius = 0.0f;
    // Metres to which FarRelevant objects (characters) stay in a client's interest.
    float farInterestRadius = 0.0f;
    // Seconds between two updates of an object a client has only from afar.
    float farSendInterval = 1.0f;
    // Seconds between two movement snapshots to a client (its movement fields' updates).
    float snapshotInterval = 0.1f;

    // The session manager of the current world, or nullptr.
    static NetworkManager* singleton();

    // ---- Starting and stopping ----
    bool StartServer();
    bool StartHost();  // server plus this process's own client (connection 0)
    bool StartClient();  // to networkAddress:networkPort
    // A client in two steps, for a relayed join: OpenClient opens the client's socket
    // without connecting (the relay admission runs on ClientTransport() first), then
    // ConnectClient connects it to `address`. Until then no client session exists.
    bool OpenClient();
    bool ConnectClient(const NetAddress& address);
    void StopHost();
    void StopServer();
    void StopClient();
    bool isNetworkActive() const;
    bool isServerActive() const;
    bool isClientActive() const;
    bool isHost() const { return isServerActive() && isClientActive(); }
    NetTransport* ServerTransport() const { return server_.get(); }
    NetTransport* ClientTransport() const { return client_.get(); }
    std::uint16_t ServerPort() const;

    // ---- Server operations ----
    // Makes the object networked on every ready client (and later joiners); `owner` gets
    // authority over it.
    bool Spawn(GameObject* object, std::int64_t owner = -1);
    // Removes it from every client; the server keeps its copy.
    void Unspawn(GameObject* object);
    // Removes it from every client and destroys it here.
    void DestroyNetworked(GameObject* object);
    bool AddPlayerForConnection(ConnectionId connection, GameObject* player);
    bool ReplacePlayerForConnection(ConnectionId connection, GameObject* player);
    void RemovePlayerForConnection(ConnectionId connection, bool destroy = true);
    GameObject* PlayerObjectOf(ConnectionId connection) const;
    // Loads the scene here, then on every client; clients report ready once loaded.
    void ServerChangeScene(const std::string& sceneName);
    const std::string& networkSceneName() const { return networkSceneName_; }
    std::vector<ConnectionId> Connections() const;   // every open connection, the host's own included
    bool IsReady(ConnectionId connection) const;
    std::string AddressOf(ConnectionId connection) const;
    int numPlayers() const;
    // Ends a client's connection; `reason` is logged with its address.
    void Kick(ConnectionId connection, const std::string& reason);
    // Closes every remote connection normally while the server keeps running: what is queued
    // goes first and the close notice is resent until the client acknowledges it (or the
    // transport's disconnect grace passes), so a client on a lossy link still hears of it.
    // Stopping the server instead tells each client once, unacknowledged.
    void CloseRemoteConnections();

    NetworkIdentity* FindIdentity(NetworkId id) const;
    NetworkId NextNetworkId() const { return nextNetId_; }

    // Interest: the camera or spectated object of a connection, whose surroundings the
    // client receives besides its player object's (nullptr: the player object alone).
    // Once the player object or the viewpoint is destroyed, its last position stands in.
    void SetViewpoint(ConnectionId connection, GameObject* viewpoint);
    GameObject* ViewpointOf(ConnectionId connection) const;
    // Whether that remote client has the object (always false for the host's own).
    bool IsObserver(ConnectionId connection, NetworkId id) const;
    bool InterestEnabled() const { return interestRadius > 0.0f; }

    // Test hook: sees every message the server is about to send; returning false drops it
    // (to simulate a lossy path for the unreliable channel).
    using SendFilter = std::function<bool(ConnectionId, NetChannel, std::span<const std::uint8_t>)>;
    void SetSendFilter(SendFilter filter) { sendFilter_ = std::move(filter); }

    // ---- Client operations ----
    // Tells the server this client has loaded the current scene (sent by default when a
    // scene change finishes); then asks for a player object when autoCreatePlayer is set.
    void ClientReady();
    void ClientAddPlayer();
    GameObject* LocalPlayer() const;
    // The server's refusal of this client's protocol ("" unless refused), kept after the
    // connection ends.
    const std::string& ProtocolRefusal() const { return refusal_; }

    // The protocol fingerprint this peer announces and expects (NetProtocols::Fingerprint()
    // unless protocolFingerprint is set: tests stand in for a client of another build).
    std::uint64_t ProtocolFingerprint() const;
    std::uint64_t protocolFingerprint = 0;
    static std::string FingerprintText(std::uint64_t fingerprint);  // 16 hex digits
    // Why the client's last connection ended (or its connect failed); Normal until then.
    DisconnectReason LastClientDisconnectReason() const { return lastClientDisconnect_; }

    // ---- Custom messages (16-bit ids) ----
    using CustomHandler = std::function<void(ConnectionId from, NetReader& body)>;
    void RegisterClientHandler(std::uint16_t id, CustomHandler handler);
    void RegisterServerHandler(std::uint16_t id, CustomHandler handler);
    void SendToClient(ConnectionId connection, std::uint16_t id, const NetWriter& body);
    void SendToAllClients(std::uint16_t id, const NetWriter& body);
    void SendToServer(std::uint16_t id, const NetWriter& body);

    // Fires for every connection and disconnection with the peer's address (both sides).
    Signal<ConnectionId, const std::string&> ServerConnected, ServerDisconnected;

    // ---- Internals used by NetworkBehaviour and NetworkIdentity ----
    void SendRpc(NetworkBehaviour& behaviour, int functionIndex, std::int64_t targetConnection, const NetWriter& args,
                 NetChannel channel = NetChannel::Reliable);
    void SendCommand(NetworkBehaviour& behaviour, int functionIndex, const NetWriter& args,
                     NetChannel channel = NetChannel::Reliable);
    void OnIdentityDestroyed(NetworkIdentity& identity);
    // Runs the network step of a frame: receive, dispatch, send changed fields, flush.
    void NetworkUpdate();
    const NetLimits& Limits() const { return limits_; }

    // Decode a message as if it came from a client connection (the connection must be open)
    // or from the server (a client must be running). For fuzzers and tests of the decoders.
    void DeliverFromClient(ConnectionId connection, std::span<const std::uint8_t> message);
    void DeliverFromServer(std::span<const std::uint8_t> message);

protected:
    // ---- Session events (base = the session layer's handling) ----
    virtual void OnStartServer() {}
    virtual void OnStartHost() {}
    virtual void OnStartClient() {}
    virtual void OnStopServer() {}
    virtual void OnStopHost() {}
    virtual void OnStopClient() {}
    virtual void OnServerConnect(ConnectionId connection);
    virtual void OnServerDisconnect(ConnectionId connection);
    virtual void OnServerReady(ConnectionId connection);
    virtual void OnServerAddPlayer(ConnectionId connection);
    virtual void OnServerRemovePlayer(ConnectionId connection, GameObject* player);
    virtual void OnServerSceneChanged(const std::string& sceneName);
    virtual void OnClientConnect(ConnectionId connection);
    virtual void OnClientDisconnect(ConnectionId connection);
    virtual void OnClientError(ConnectionId connection, int errorCode);
    virtual void OnClientSceneChanged(ConnectionId connection);
    virtual void OnClientNotReady(ConnectionId) {}
    // Whether a client accepts a spawn of this template (the registered ones).
    virtual bool IsSpawnableTemplate(const std::string& name) const;
    // The session phases the server is in now, as bits (a game's session manager defines
    // them); a command declared for some phases only (NetFunction::phases) is refused outside
    // them. The layer itself has no phases: every bit.
    virtual std::uint32_t SessionPhaseMask() const { return ~0u; }

    void Awake() override;
    void OnDestroy() override;

private:
    struct Connection;
    struct ClientSide;
    void HandleServerEvent(const struct NetEvent& e);
    void HandleClientEvent(const struct NetEvent& e);
    void HandleServerMessage(Connection& c, NetChannel channel, std::span<const std::uint8_t> data);
    void HandleClientMessage(std::span<const std::uint8_t> data);
    void HandleCommand(Connection& c, NetReader& r);
    void ClientHandleSpawn(NetReader& r);
    void ClientHandleUnspawn(NetReader& r);
    void ClientHandleSyncDelta(NetReader& r);
    void ClientHandleRpc(NetReader& r);
    void ClientHandleSceneChange(NetReader& r);
    void ClientHandleLocalPlayer(NetReader& r);
    void WriteSpawn(NetWriter& w, NetworkIdentity& identity, ConnectionId forConnection);
    void SendSpawnTo(Connection& c, NetworkIdentity& identity);
    // Removes the object from that client (`outOfRange`: it lives on here).
    void SendUnspawnTo(Connection& c, NetworkIdentity& identity, bool outOfRange);
    // Removes the object from every client that has it.
    void UnspawnEverywhere(NetworkIdentity& identity);
    // The client dropped its copies (a scene change) or left: it has nothing.
    void ForgetKnown(Connection& c);
    void ServerSend(ConnectionId connection, NetChannel channel, const NetWriter& message);
    void UpdateInterest();
    void RefreshInterest(Connection& c);
    bool RelevantNow(const Connection& c, NetworkIdentity& identity) const;
    int ViewpointsOf(const Connection& c, Vector3 (&points)[2]) const;
    void SendDirtyState();
    void SendMovement();
    void OnSceneLoaded(const SceneInfo& scene);
    void PrepareSceneIdentities(int sceneHandle, bool serverSide);
    bool AllowCommand(Connection& c);
    void StopEverything();
    Connection* FindConnection(ConnectionId id);
    const Connection* FindConnection(ConnectionId id) const;

    std::unique_ptr<NetTransport> server_;
    std::unique_ptr<NetTransport> client_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::unordered_map<ConnectionId, Connection*> connectionIndex_;
    std::unique_ptr<InterestGrid> grid_;     // every networked object
    std::unique_ptr<InterestGrid> farGrid_;  // the FarRelevant ones
    double lastInterestUpdate_ = -1e9;
    std::vector<NetworkId> alwaysRelevant_;  // refreshed with the grid
    std::unordered_map<std::int64_t, std::vector<NetworkId>> ownedBy_;
    // Scratch of RefreshInterest, kept so a pass allocates nothing once grown.
    std::unordered_map<NetworkId, bool> interestWanted_;
    std::vector<InterestGridHit> interestHits_;
    std::vector<std::pair<NetworkId, bool>> interestCarried_;
    std::vector<NetworkId> interestLeaving_;
    SendFilter sendFilter_;
    std::string refusal_;
    std::unordered_map<NetworkId, Ref<NetworkIdentity>> spawned_;       // server (and a host's client)
    std::unordered_map<NetworkId, Ref<NetworkIdentity>> clientObjects_;  // a remote client's copies
    std::unique_ptr<ClientSide> clientSide_;
    std::unordered_map<std::uint16_t, CustomHandler> clientHandlers_, serverHandlers_;
    NetworkId nextNetId_ = 1;
    std::string networkSceneName_;
    NetLimits limits_;
    Signal<const SceneInfo&>::Id sceneSubscription_ = 0;
    bool changingScene_ = false;
    DisconnectReason lastClientDisconnect_ = DisconnectReason::Normal;
    // Counts the server's scene changes; a ready report names the change it answers, so a
    // late report from before a change never marks a client ready for the new scene.
    std::uint32_t sceneSequence_ = 0;
};
