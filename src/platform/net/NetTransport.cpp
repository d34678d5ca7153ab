/*
 * Carries batched game messages over ENet's UDP connections, or over an in-process link when
 * client and server share a process. Send only queues; Flush turns the queues into packets, while
 * Poll receives, applies time-outs, advances a client's connect and returns events. Received
 * datagrams pass a hook ahead of ENet, which handles control datagrams and decides whether a new
 * connect may take a peer. On a server a remote connection is first open, then identified by its
 * first message, and holds a game slot from then on. Event data stays valid until the next Poll or
 * Stop.
 */
#include "platform/net/NetTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include <enet/enet.h>
#include <sys/socket.h>

#include "platform/log/Log.h"
#include "platform/net/EnetDatagramScreen.h"
#include "platform/net/EnetLibrary.h"
#include "platform/net/LocalConnection.h"
#include "platform/net/NetBatcher.h"
#include "platform/net/NetChallenge.h"
#include "platform/net/NetWriter.h"
#include "platform/scene/Clock.h"

namespace {

// Datagrams of our own outside ENet start with 'K'. As an ENet header that byte sets the
// compressed flag, which this transport never uses, so they cannot be mistaken for ENet's.
constexpr std::uint8_t kRelayTag[4] = {'K', 'R', 'L', 'Y'};
constexpr std::uint8_t kFullTag[4] = {'K', 'F', 'U', 'L'};  // then the refused connect's id
constexpr std::uint8_t kAddressFullTag[4] = {'K', 'A', 'D', 'R'};  // the same for its address's share
// Four tag bytes followed by the four bytes of the refused connect's id.
constexpr std::size_t kFullSize = 8;

// A batch up to this size below the peer's MTU travels in one datagram: ENet's header and
// its largest data command (the fragment command) take the rest.
constexpr std::size_t kDatagramHeadroom = sizeof(ENetProtocolHeader) + sizeof(ENetProtocolSendFragment);
// The in-process link has no peer to ask for an MTU, so its batches are sized as for a default
// ENet peer.
constexpr std::size_t kLocalMtu = ENET_HOST_DEFAULT_MTU;
constexpr std::uint64_t kHelloIntervalMs = 250;
constexpr int kMaxEnetEventsPerPoll = 16384;
// enet_host_service reads at most this many datagrams a call; a call that read fewer found
// the socket empty.
constexpr int kEnetDatagramsPerService = 256;
// Socket failures (other than an unreadable datagram) after which a Poll stops reading.
constexpr int kMaxSocketFailuresPerPoll = 8;
// Dropped datagrams logged one by one (at debug level) per second; the rest are counted.
constexpr int kDroppedLinesPerSecond = 20;
constexpr std::uint64_t kBudgetWarningIntervalMs = 10000;

// The user data of ENet's disconnect: why we closed. 0 is what ENet reports for a time-out.
enum : enet_uint32 {
    // These numbers cross the network, so both ends must agree on them: renumbering one makes
    // peers built with the old value report a wrong reason.
    kWireTimeout = 0,
    kWireNormal = 1,
    kWireKicked = 2,
    kWireFull = 3,
    kWireError = 4,
    kWireAddressFull = 5
};

enet_uint32 ToWire(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::Normal: return kWireNormal;
        case DisconnectReason::Kicked: return kWireKicked;
        case DisconnectReason::ServerFull: return kWireFull;
        case DisconnectReason::AddressFull: return kWireAddressFull;
        case DisconnectReason::Timeout: return kWireTimeout;
        case DisconnectReason::Error: return kWireError;
    }
    return kWireError;
}

DisconnectReason FromWire(enet_uint32 data) {
    switch (data) {
        case kWireTimeout: return DisconnectReason::Timeout;
        case kWireNormal: return DisconnectReason::Normal;
        case kWireKicked: return DisconnectReason::Kicked;
        case kWireFull: return DisconnectReason::ServerFull;
        case kWireAddressFull: return DisconnectReason::AddressFull;
        // The number comes from the other side, so an unknown one is possible and reads as an
        // error.
        default: return DisconnectReason::Error;
    }
}

// Steady time, so changes of the wall clock do not disturb time-outs. The added 1 keeps the result
// above 0, which handshakeSince uses for "not handshaking".
std::uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
           1;
}

// ENet keeps the host in network byte order but the port in host order, so only the host is
// converted.
NetAddress FromEnet(const ENetAddress& address) { return {ENET_NET_TO_HOST_32(address.host), address.port}; }

ENetAddress ToEnet(const NetAddress& address) {
    ENetAddress e{};
    e.host = ENET_HOST_TO_NET_32(address.ipv4);
    e.port = address.port;
    return e;
}

bool HasTag(std::span<const std::uint8_t> datagram, const std::uint8_t (&tag)[4]) {
    return datagram.size() >= 4 && std::memcmp(datagram.data(), tag, 4) == 0;
}

// Also true for fully connected peers and those being disconnected, so the caller must first rule
// out peers that have a Connection. CONNECTING is left out because it is the state of a connect
// this side started.
bool IsHandshaking(const ENetPeer& peer) {
    return peer.state != ENET_PEER_STATE_DISCONNECTED && peer.state != ENET_PEER_STATE_CONNECTING;
}

// The limit applies to the framed message, so this steps down from maxPacketSize to the largest
// payload whose framed size still fits. If framing took 3 bytes, a limit of 1024 would give 1021.
std::size_t LargestMessage(std::size_t maxPacketSize) {
    std::size_t n = maxPacketSize;
    while (n > 0 && NetBatcher::FramedSize(n) > maxPacketSize) --n;
    return n;
}

// One link to another side. It can be listed while neither open nor closing: a client's connection
// is added when the connect starts and opened when ENet reports success.
struct Connection {
    ConnectionId id = 0;
    ENetPeer* peer = nullptr;  // null for the in-process connection
    std::string address;
    NetBatcher batchers[kNetChannelCount];
    bool open = false;     // Connected was reported and it is not closing
    bool closing = false;  // we closed it; waiting for ENet to finish or the grace to end
    // Holds a game slot: it has delivered a message (always true for the in-process
    // connection and for a client's connection to its server).
    bool identified = false;
    // Taken from Now(); the identify time-out and the choice of the oldest connection to evict
    // both count from it.
    std::uint64_t connectedAt = 0;
    // Kept because the end is reported later, by ENet's disconnect event or by CheckClosing, and
    // must then carry our reason.
    DisconnectReason closeReason = DisconnectReason::Normal;
    std::uint64_t closeDeadline = 0;
};

}  // namespace

// The state and logic behind the public class. Nothing here is locked, so calls on one transport
// must not overlap between threads.
struct NetTransport::Impl {
    // AwaitingCookie becomes ReadyToConnect once a cookie is stored, then Connecting when ENet's
    // connect starts and Connected when ENet reports it. Without the hello exchange an attempt
    // begins at ReadyToConnect. A cancel, a disconnect or Stop returns to Idle.
    enum class ClientState : std::uint8_t { Idle, AwaitingCookie, ReadyToConnect, Connecting, Connected };

    Mode mode = Mode::Stopped;
    NetSettings settings;
    // Null while stopped and for an in-process client, so code shared by the modes has to test it.
    ENetHost* host = nullptr;
    // Held by pointer because peer->data stores the raw address of a Connection, which must not
    // move when the vector grows.
    std::vector<std::unique_ptr<Connection>> connections;
    // Ids of the connections that may send; a closing one leaves this list at once but stays in
    // connections.
    std::vector<ConnectionId> open;
    ConnectionId nextId = 1;
    // Addresses of connections that ended, kept until the Poll after the one that
    // reported them, so the Disconnected event can still be logged with its address.
    std::vector<std::pair<ConnectionId, std::string>> departedRecently, departedReported;

    std::shared_ptr<LocalConnection> local;
    LocalConnection::Side localSide = LocalConnection::Side::Server;
    LocalConnection::Inbox inbox;

    ClientState clientState = ClientState::Idle;
    NetAddress serverAddress;
    std::uint64_t nonce = 0;
    std::optional<std::uint32_t> cookie;
    std::uint64_t nextHelloAt = 0;
    std::uint64_t connectDeadline = 0;
    // Set inside the intercept hook and acted on by AdvanceClient after ENet's call has returned,
    // so the peer is not reset while ENet is still handling datagrams.
    bool refusedFull = false;
    DisconnectReason refusal = DisconnectReason::ServerFull;  // why, when refusedFull

    std::optional<NetChallenge> challenge;
    std::vector<std::uint64_t> handshakeSince;  // per ENet peer, 0 when not handshaking
    // Not owned; null means the steady clock.
    const Clock* clock = nullptr;

    int readThisService = 0;  // datagrams the intercept hook saw in the current ENet call
    std::size_t receiveBuffer = 0;
    std::uint64_t nextBudgetWarningAt = 0;
    std::uint64_t dropLogSecond = 0;
    int dropLinesThisSecond = 0;
    std::uint64_t dropsUnlogged = 0;

    RawDatagramHandler rawHandler;

    bool inPoll = false;
    // Their data spans point into heldPackets or the inbox and own nothing.
    std::vector<NetEvent> events;
    std::vector<NetEvent> pendingEvents;  // raised between polls, reported by the next
    std::vector<ENetPacket*> heldPackets;  // data of the current events
    std::vector<std::span<const std::uint8_t>> messages;
    std::string splitError;

    std::uint64_t payloadSent = 0;
    std::uint64_t wireSent = 0;
    std::uint64_t datagramsSent = 0;
    std::uint64_t dropped = 0;
    std::uint64_t evictions = 0;
    std::uint64_t socketFailures = 0;
    std::uint64_t socketFailuresUnlogged = 0;
    std::uint64_t nextSocketWarningAt = 0;
    std::mt19937_64 random{std::random_device{}()};

    ~Impl() { Stop(); }

    // The clock's seconds as milliseconds plus 1: 2.5 s gives 2501 and 0 s gives 1, so a stored
    // time is not mistaken for unset. The log throttles use NowMs instead and follow real time
    // even when a clock is set.
    std::uint64_t Now() const {
        return clock ? static_cast<std::uint64_t>(clock->Now() * 1000.0) + 1 : NowMs();
    }

    // --- life cycle ---

    bool OpenHost(const ENetAddress* address, std::size_t peers) {
        EnetLibrary::Initialize();
        host = enet_host_create(address, peers, kNetChannelCount, 0, 0);
        if (host == nullptr) return false;
        host->intercept = &InterceptHook;
        // At least 1, because ENet refuses every new connect when this is 0. AdmitConnect reads
        // the same field, so both work with one limit.
        host->duplicatePeers = static_cast<std::size_t>(std::max(1, settings.maxPeersPerAddress));
        host->maximumPacketSize = settings.maxPacketSize;
        // Raised to the packet limit when set lower, so the allowance covers one packet of the
        // largest permitted size.
        host->maximumWaitingData = std::max(settings.maxWaitingData, settings.maxPacketSize);
        SizeReceiveBuffer();
        return true;
    }

    void SizeReceiveBuffer() {
        if (settings.receiveBufferBytes > 0)
            enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, settings.receiveBufferBytes);
        int granted = 0;
        socklen_t length = sizeof granted;
        // Reads back what the system granted, since it may cut the request silently. A failed
        // query counts as 0.
        if (getsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) granted = 0;
#ifdef __linux__
        granted /= 2;  // Linux reports twice the size set: the other half is its bookkeeping
#endif
        receiveBuffer = static_cast<std::size_t>(std::max(granted, 0));
        if (settings.receiveBufferBytes > 0 && receiveBuffer < static_cast<std::size_t>(settings.receiveBufferBytes)) {
            // Static, so the notice appears once per process however many transports start. With
            // 4194304 bytes asked for and 425984 reported on Linux, half is 212992 and the line
            // says 208 KiB, below 4096 KiB.
            static bool warned = false;
            if (!std::exchange(warned, true))
                Log::Info("UDP receive buffer is " + std::to_string(receiveBuffer / 1024) + " KiB, below the " +
                          std::to_string(settings.receiveBufferBytes / 1024) +
                          " KiB asked for (the system caps it: net.core.rmem_max)");
        }
    }

    void ResetCounters() {
        payloadSent = wireSent = datagramsSent = dropped = evictions = socketFailures = 0;
        // ENet's own totals are cleared too, as BytesSentWithOverhead and DatagramsSent add them
        // to ours.
        if (host) host->totalSentData = host->totalSentPackets = 0;
    }

    // Ends the session from any state and may be called repeatedly. Peers get an immediate
    // disconnect with no wait for an acknowledgement, and no Disconnected events come from it,
    // since both event lists are cleared. Settings, clock, raw handler and traffic counters are
    // kept.
    void Stop() {
        for (auto& c : connections) {
            if (c->peer) {
                // The Connection is about to be destroyed, so the peer must not keep a pointer to
                // it.
                c->peer->data = nullptr;
                enet_peer_disconnect_now(c->peer, kWireNormal);
            }
        }
        if (host) {
            // Must come before the host is destroyed, or the bytes of the final disconnects would
            // be missing from the counters.
            AccumulateEnetCounters();
            enet_host_destroy(host);
            host = nullptr;
        }
        if (local) local->Close(localSide, DisconnectReason::Normal);
        local.reset();
        inbox.Clear();
        connections.clear();
        open.clear();
        departedRecently.clear();
        departedReported.clear();
        ReleaseHeld();
        events.clear();
        pendingEvents.clear();
        clientState = ClientState::Idle;
        cookie.reset();
        refusedFull = false;
        challenge.reset();
        handshakeSince.clear();
        receiveBuffer = 0;
        mode = Mode::Stopped;
    }

    // --- connections ---

    Connection* Find(ConnectionId id) {
        // Also finds connections that are still connecting or already closing, so callers check
        // open where it matters.
        for (auto& c : connections)
            if (c->id == id) return c.get();
        return nullptr;
    }

    Connection& Add(ConnectionId id, ENetPeer* peer, std::string address) {
        auto c = std::make_unique<Connection>();
        c->id = id;
        c->peer = peer;
        c->address = std::move(address);
        // Only a server's remote connections start unidentified. StartLocalClient calls this while
        // the mode is still Stopped, which gives true as well.
        c->identified = mode != Mode::Server || peer == nullptr;
        c->connectedAt = Now();
        const std::size_t mtu = peer ? peer->mtu : kLocalMtu;
        // Keeps a batch within one datagram: an MTU of 1400 less 28 bytes of headroom allows 1372.
        for (auto& b : c->batchers) b.SetLimit(mtu - kDatagramHeadroom);
        if (peer) {
            peer->data = c.get();
            // ENet takes 0 as a request for its default, so the smallest value passed is 1.
            // Minimum and maximum are equal, which makes the configured time decide rather than
            // ENet's count of retries.
            const enet_uint32 timeout = std::max<enet_uint32>(settings.timeoutMs, 1);
            enet_peer_timeout(peer, 0, timeout, timeout);
            // Pings spaced at a quarter of the time-out keep an idle link alive: 1000 ms gives
            // 250, 100 ms is raised to 50, and the default 10000 ms is capped at ENet's own
            // interval.
            enet_peer_ping_interval(peer, std::clamp<enet_uint32>(timeout / 4, 50, ENET_PEER_PING_INTERVAL));
        }
        connections.push_back(std::move(c));
        return *connections.back();
    }

    void MarkOpen(Connection& c) {
        c.open = true;
        open.push_back(c.id);
    }

    // Destroys the Connection, so neither c nor a reference to it may be used after this returns.
    // The address is saved first for AddressText.
    void Remove(Connection* c) {
        departedRecently.emplace_back(c->id, c->address);
        // ENet does not clear this field itself, and a later event on the peer would otherwise
        // reach a destroyed Connection.
        if (c->peer) c->peer->data = nullptr;
        std::erase(open, c->id);
        std::erase_if(connections, [c](const auto& p) { return p.get() == c; });
    }

    // Game slots taken: identified connections, open or closing. With `ipv4`, only those
    // from that address.
    int GameSlotsTaken(std::optional<std::uint32_t> ipv4 = {}) const {
        // The in-process connection has no peer, so it counts in the total but not against an
        // address.
        int n = 0;
        for (const auto& c : connections)
            if (c->identified && (!ipv4 || (c->peer && ENET_NET_TO_HOST_32(c->peer->address.host) == *ipv4))) ++n;
        return n;
    }

    // Outside Poll the event goes to pendingEvents: growing events there could move the array
    // behind the span the last Poll returned.
    void Emit(NetEvent event) { (inPoll ? events : pendingEvents).push_back(event); }

    void EmitDisconnected(ConnectionId id, DisconnectReason reason) {
        NetEvent e;
        e.type = NetEventType::Disconnected;
        e.connection = id;
        e.reason = reason;
        Emit(e);
    }

    void EmitConnected(ConnectionId id) {
        NetEvent e;
        e.type = NetEventType::Connected;
        e.connection = id;
        Emit(e);
    }

    // --- sending ---

    void FlushConnection(Connection& c) {
        for (int ch = 0; ch < kNetChannelCount; ++ch) {
            NetBatcher& batcher = c.batchers[ch];
            for (std::size_t i = 0, n = batcher.BatchCount(); i < n; ++i) {
                const auto batch = batcher.Batch(i);
                if (c.peer) {
                    // Channel 0 is the reliable one. The other flag keeps an oversized batch
                    // unreliable when ENet splits it; without it ENet would send the fragments
                    // reliably.
                    const enet_uint32 flags = ch == 0 ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
                    ENetPacket* packet = enet_packet_create(batch.data(), batch.size(), flags);
                    // The packet holds its own copy of the batch, so the batcher can be cleared
                    // afterwards. ENet owns the packet only once the send succeeds, hence the
                    // destroy on failure.
                    if (packet == nullptr || enet_peer_send(c.peer, static_cast<enet_uint8>(ch), packet) != 0) {
                        if (packet) enet_packet_destroy(packet);
                        Log::ErrorOnce("net-send-" + c.address, "Could not send to " + c.address);
                    }
                } else if (local) {
                    local->Push(localSide, static_cast<NetChannel>(ch), batch);
                    // ENet's totals do not see this link, so its traffic is counted here.
                    wireSent += batch.size() + kLocalDatagramOverhead;
                    ++datagramsSent;
                }
            }
            batcher.Clear();
        }
    }

    void Flush() {
        for (auto& c : connections)
            if (c->open) FlushConnection(*c);
        // Sends what ENet has queued without reading the socket, so messages leave now rather than
        // at the next Poll.
        if (host) enet_host_flush(host);
        AccumulateEnetCounters();
    }

    void AccumulateEnetCounters() {
        if (!host) return;
        // ENet's totals are 32 bits wide and would wrap, so they are moved into the 64-bit
        // counters and zeroed. Three datagrams holding 900 bytes add 900 plus three times the
        // UDP/IP overhead.
        wireSent += host->totalSentData + kUdpIpOverhead * host->totalSentPackets;
        datagramsSent += host->totalSentPackets;
        host->totalSentData = 0;
        host->totalSentPackets = 0;
    }

    // Uses the host's own socket, so the receiver sees the same source port as for ENet traffic
    // and can answer there. It needs no peer, but fails for an in-process client, which has no
    // host.
    bool SendRaw(const NetAddress& to, std::span<const std::uint8_t> datagram) {
        if (!host || datagram.empty()) return false;
        ENetAddress address = ToEnet(to);
        ENetBuffer buffer;
        buffer.data = const_cast<std::uint8_t*>(datagram.data());
        buffer.dataLength = datagram.size();
        if (enet_socket_send(host->socket, &address, &buffer, 1) < 0) {
            Log::Debug("Raw datagram to " + to.ToString() + " not sent");
            return false;
        }
        wireSent += datagram.size() + kUdpIpOverhead;
        ++datagramsSent;
        return true;
    }

    // --- closing ---

    void Disconnect(ConnectionId id, DisconnectReason reason) {
        // A client that is still connecting has nothing to close gracefully, so the attempt is
        // cancelled instead.
        if (mode == Mode::Client && id == kServerConnectionId && clientState != ClientState::Connected &&
            clientState != ClientState::Idle) {
            CancelConnect(reason);
            return;
        }
        Connection* c = Find(id);
        if (c == nullptr || c->closing || !c->open) return;
        // Messages queued before the close still go out. Once the connection has left the open
        // state Send refuses it, while enet_peer_disconnect_later lets pending reliable data
        // arrive before the disconnect.
        FlushConnection(*c);
        std::erase(open, c->id);
        c->open = false;
        if (c->peer) {
            enet_peer_disconnect_later(c->peer, ToWire(reason));
            enet_host_flush(host);
            c->closing = true;
            c->closeReason = reason;
            c->closeDeadline = Now() + settings.disconnectGraceMs;
            // Connect still refuses until the closing connection is removed, even though the state
            // is Idle already.
            if (mode == Mode::Client) clientState = ClientState::Idle;
        } else {
            // The in-process link waits for no acknowledgement, so it ends within this call; the
            // other side learns of it from its inbox.
            if (local) local->Close(localSide, reason);
            local.reset();
            EmitDisconnected(id, reason);
            Remove(c);
        }
    }

    // Ends a connect attempt at any stage and reports it as Disconnected, even when no Connection
    // had been added yet. The peer is reset without telling the server.
    void CancelConnect(DisconnectReason reason) {
        if (Connection* c = Find(kServerConnectionId)) {
            if (c->peer) enet_peer_reset(c->peer);
            Remove(c);
        }
        clientState = ClientState::Idle;
        cookie.reset();
        EmitDisconnected(kServerConnectionId, reason);
    }

    void DropMalformed(Connection& c, const std::string& what) {
        Log::Warning("Dropping connection " + std::to_string(c.id) + " (" + c.address + "): malformed data: " + what);
        Disconnect(c.id, DisconnectReason::Error);
    }

    void CheckClosing(std::uint64_t now) {
        for (std::size_t i = 0; i < connections.size();) {
            Connection* c = connections[i].get();
            if (c->closing && now >= c->closeDeadline) {
                // ENet raises no event after this call, so Disconnected has to be emitted here.
                enet_peer_disconnect_now(c->peer, ToWire(c->closeReason));
                EmitDisconnected(c->id, c->closeReason);
                Remove(c);
                // Remove moved the next element to this index, so i stays.
                continue;
            }
            ++i;
        }
    }

    // --- receiving ---

    // Reports the messages of one received batch; false when its framing is bad.
    bool Deliver(Connection& c, NetChannel channel, std::span<const std::uint8_t> batch) {
        // The events emitted below hold spans into batch, so on true the caller must keep its
        // storage until the next Poll. Splitting comes first, so a batch with bad framing yields
        // no data events at all.
        messages.clear();
        if (!NetBatcher::Split(batch, messages, splitError)) {
            DropMalformed(c, splitError);
            return false;
        }
        for (const auto& m : messages) {
            NetEvent e;
            e.type = NetEventType::Data;
            e.connection = c.id;
            e.channel = channel;
            e.data = m;
            Emit(e);
        }
        return true;
    }

    // Frees the bytes behind the last Poll's data events, which makes their spans invalid.
    void ReleaseHeld() {
        for (ENetPacket* p : heldPackets) enet_packet_destroy(p);
        heldPackets.clear();
    }

    // Calls ENet until the socket is empty, the receive budget is spent or too many events
    // came. ENet reads at most 256 datagrams a call, and a call fails on a datagram larger
    // than its buffer (the system truncated it; it is gone from the socket), so one call
    // alone would leave a flood or an oversized datagram in the way of real traffic.
    void ServiceEnet(std::uint32_t waitMs) {
        using Steady = std::chrono::steady_clock;
        // The hook looks here to learn which transport is being serviced. The old value is put
        // back at the end, so a nested service of another transport does not confuse the outer
        // one.
        Impl* previous = std::exchange(servicing, this);
        ENetEvent event;
        Steady::time_point start;
        int events = 0;
        int failures = 0;
        for (bool first = true; host != nullptr; first = false) {
            readThisService = 0;
            errno = 0;
            // Only the first call may wait; the rest collect what has already arrived.
            const int result = enet_host_service(host, &event, first ? waitMs : 0);
            if (first) start = Steady::now();  // the wait is not reading time
            if (result > 0) {
                HandleEnetEvent(event);
                if (++events >= kMaxEnetEventsPerPoll) break;
            } else if (result < 0) {
                // ENet's send counts EWOULDBLOCK as sent and its wait takes an interruption
                // for a wake-up, so a failure that leaves no socket error is its receive
                // refusing a truncated datagram (already gone from the socket). errno is
                // cleared before each call and after each datagram our hook handled, so what
                // is left is ENet's own: a failed send or receive names its error.
                if (errno == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
                    ++dropped;
                    LogDropped(nullptr, "truncated: larger than the receive buffer");
                } else {
                    ++socketFailures;
                    WarnSocketFailure(errno);
                    if (++failures >= kMaxSocketFailuresPerPoll) break;
                }
            } else if (readThisService < kEnetDatagramsPerService) {
                break;  // the socket is empty
            }
            // Tested after a call, so even a budget of 0 lets each Poll make one ENet call.
            if (Steady::now() - start >= std::chrono::microseconds(settings.receiveBudgetUs)) {
                WarnBudgetSpent();
                break;
            }
        }
        servicing = previous;
    }

    // One line per kBudgetWarningIntervalMs at most, with the count since the last.
    void WarnSocketFailure(int error) {
        const std::uint64_t now = NowMs();
        ++socketFailuresUnlogged;
        if (now < nextSocketWarningAt) return;
        nextSocketWarningAt = now + kBudgetWarningIntervalMs;
        Log::Warning("ENet could not send or receive on its socket: " + std::string(std::strerror(error)) + " (" +
                     std::to_string(std::exchange(socketFailuresUnlogged, 0)) + " failures since the last report)");
    }

    void WarnBudgetSpent() {
        const std::uint64_t now = NowMs();
        if (now < nextBudgetWarningAt) return;
        nextBudgetWarningAt = now + kBudgetWarningIntervalMs;
        Log::Warning("Network receive budget of " + std::to_string(settings.receiveBudgetUs) +
                     " us spent with datagrams still waiting (a flood?)");
    }

    void HandleEnetEvent(ENetEvent& event) {
        ENetPeer* peer = event.peer;
        // Null for a peer that was refused or not yet accepted, and for one whose Connection was
        // removed.
        auto* c = peer ? static_cast<Connection*>(peer->data) : nullptr;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: OnEnetConnect(peer, c); break;
            case ENET_EVENT_TYPE_RECEIVE:
                // Identify comes last because it can take a game slot or close the connection,
                // which must not happen for data that is dropped anyway.
                if (c == nullptr || !c->open || event.channelID >= kNetChannelCount || !Identify(*c)) {
                    enet_packet_destroy(event.packet);
                    break;
                }
                // On success the packet is held, since the events point into its data. Otherwise
                // nothing refers to it and it is freed now.
                if (Deliver(*c, static_cast<NetChannel>(event.channelID),
                            std::span<const std::uint8_t>(event.packet->data, event.packet->dataLength)))
                    heldPackets.push_back(event.packet);
                else
                    enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (c == nullptr) break;
                // A close we began reports our own reason; otherwise the number from ENet is
                // translated, where 0 means a time-out.
                EmitDisconnected(c->id, c->closing ? c->closeReason : FromWire(event.data));
                if (mode == Mode::Client) clientState = ClientState::Idle;
                Remove(c);
                break;
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    void OnEnetConnect(ENetPeer* peer, Connection* c) {
        if (mode == Mode::Client) {
            if (c == nullptr || clientState != ClientState::Connecting) return;
            clientState = ClientState::Connected;
            // The handshake may have lowered the MTU, so the limits set by Add are computed again.
            for (auto& b : c->batchers) b.SetLimit(peer->mtu - kDatagramHeadroom);
            MarkOpen(*c);
            EmitConnected(c->id);
            return;
        }
        if (c != nullptr) return;
        const std::string address = FromEnet(peer->address).ToString();
        // Each NetChannel uses the ENet channel of the same number, so a peer with fewer could not
        // carry them. A refused peer has no Connection, which leaves it to ScanHandshakes if it
        // never acknowledges the disconnect.
        if (peer->channelCount < kNetChannelCount) {
            Log::Info("Refused connection from " + address + ": too few channels");
            enet_peer_disconnect(peer, kWireError);
            return;
        }
        // AdmitConnect checked this when the connect arrived, but another connection may have
        // taken the last slot during the handshake.
        if (GameSlotsTaken() >= settings.maxConnections) {
            Log::Info("Refused connection from " + address + ": server full");
            enet_peer_disconnect(peer, kWireFull);
            return;
        }
        // Open but not identified: it can be sent to, yet takes no game slot.
        Connection& added = Add(nextId++, peer, address);
        MarkOpen(added);
        EmitConnected(added.id);
    }

    // A server connection's first message takes a game slot; false (and the connection
    // closes as ServerFull) when none is left.
    bool Identify(Connection& c) {
        if (c.identified) return true;
        // Several unidentified connections can compete for one slot: with 3 of 4 taken and two of
        // them open, the first to send a message takes the fourth and the other is refused here.
        if (GameSlotsTaken() >= settings.maxConnections) {
            Log::Info("Connection " + std::to_string(c.id) + " (" + c.address + ") refused: server full");
            Disconnect(c.id, DisconnectReason::ServerFull);
            return false;
        }
        c.identified = true;
        return true;
    }

    void PollLocal() {
        // Refilled here on each Poll. Data events point into the inbox, so they last as long as
        // those backed by heldPackets.
        local->Take(localSide, inbox);
        Connection* c = Find(localSide == LocalConnection::Side::Server ? kLocalConnectionId : kServerConnectionId);
        if (c == nullptr) return;
        // On the client end the connection was added unopened and opens here; the server end was
        // already opened by StartLocalClient.
        if (inbox.opened && !c->open && !c->closing) {
            MarkOpen(*c);
            EmitConnected(c->id);
        }
        for (const auto& d : inbox.datagrams) {
            if (!c->open) break;
            // On bad framing Deliver has closed and destroyed the connection, so c must not be
            // touched again.
            if (!Deliver(*c, d.channel, inbox.Bytes(d))) return;
        }
        // Handled after the datagrams, so messages sent before the close are reported ahead of
        // Disconnected.
        if (inbox.closed) {
            EmitDisconnected(c->id, inbox.reason);
            Remove(c);
            local.reset();
        }
    }

    // Moves the connect attempt on as far as it can in one call. The tests follow the order of the
    // states, so a cookie that arrived during the service starts the ENet connect in the same
    // Poll.
    void AdvanceClient(std::uint64_t now) {
        if (refusedFull) {
            refusedFull = false;
            if (clientState == ClientState::Connecting) {
                Log::Debug("Connection to " + serverAddress.ToString() + " refused: " + DisconnectReasonName(refusal));
                CancelConnect(refusal);
                return;
            }
        }
        if (clientState == ClientState::AwaitingCookie) {
            if (cookie) {
                clientState = ClientState::ReadyToConnect;
            } else if (now >= nextHelloAt) {
                // nextHelloAt starts at 0, so the first hello goes out at once; repeats follow at
                // least 250 ms apart, as the hello or its reply may be lost.
                SendRaw(serverAddress, NetChallenge::MakeHello(nonce));
                nextHelloAt = now + kHelloIntervalMs;
            }
        }
        if (clientState == ClientState::ReadyToConnect) {
            const ENetAddress address = ToEnet(serverAddress);
            // The cookie travels as the connect's user data, where the server's AdmitConnect
            // verifies it; it is 0 when the hello exchange is off.
            ENetPeer* peer = enet_host_connect(host, &address, kNetChannelCount, cookie.value_or(0));
            if (peer == nullptr) {
                Log::Error("Could not start a connection to " + serverAddress.ToString());
                CancelConnect(DisconnectReason::Error);
                return;
            }
            Add(kServerConnectionId, peer, serverAddress.ToString());
            clientState = ClientState::Connecting;
        }
        // One deadline covers both the hello exchange and ENet's handshake.
        if (clientState != ClientState::Idle && clientState != ClientState::Connected && now >= connectDeadline) {
            Log::Debug("Connection to " + serverAddress.ToString() + " timed out");
            CancelConnect(DisconnectReason::Timeout);
        }
    }

    // Drops ENet peers that have not completed their handshake in time (a connect whose
    // source never acknowledges, or a refused peer that never acknowledges its disconnect),
    // and connections that have not identified themselves in time.
    void ScanHandshakes(std::uint64_t now) {
        // An unidentified connection has an ENet peer, so Disconnect only marks it as closing and
        // the list keeps its size during this loop.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            if (c.identified || !c.open || now - c.connectedAt < settings.identifyTimeoutMs) continue;
            Log::Info("Connection " + std::to_string(c.id) + " (" + c.address + ") sent nothing within " +
                      std::to_string(settings.identifyTimeoutMs) + " ms: dropped");
            Disconnect(c.id, DisconnectReason::Timeout);
        }
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer& peer = host->peers[i];
            // Clearing the time when the peer is free or has a Connection keeps the next user of
            // this index from inheriting an old start.
            if (peer.data != nullptr || !IsHandshaking(peer)) {
                handshakeSince[i] = 0;
            } else if (handshakeSince[i] == 0) {
                // Counted from the first scan that sees the peer: seen at 1000 with a limit of
                // 3000 ms, it is dropped by the first scan at 4000 or later.
                handshakeSince[i] = now;
            } else if (now - handshakeSince[i] >= settings.handshakeTimeoutMs) {
                Log::Debug("Dropped a stalled connect from " + FromEnet(peer.address).ToString());
                enet_peer_reset(&peer);
                handshakeSince[i] = 0;
            }
        }
    }

    std::span<const NetEvent> Poll(std::uint32_t waitMs) {
        ReleaseHeld();
        events.clear();
        departedReported.clear();
        // Two lists let an address outlast the Poll that follows its removal: moved here, it is
        // cleared one Poll later.
        departedReported.swap(departedRecently);
        if (mode == Mode::Stopped) return {};
        inPoll = true;
        // events was just cleared, so the swap also empties pendingEvents, and what happened
        // between polls is reported first.
        events.swap(pendingEvents);
        if (host) ServiceEnet(waitMs);
        if (local) PollLocal();
        // Read after the service, which may have waited for up to waitMs.
        const std::uint64_t now = Now();
        if (mode == Mode::Client) AdvanceClient(now);
        if (mode == Mode::Server) ScanHandshakes(now);
        if (host) CheckClosing(now);
        AccumulateEnetCounters();
        inPoll = false;
        return events;
    }

    // --- the intercept hook: every datagram passes here before ENet sees it ---

    static thread_local Impl* servicing;

    // Returning 1 tells ENet the datagram is dealt with; 0 lets ENet process it.
    static int ENET_CALLBACK InterceptHook(ENetHost* host, ENetEvent*) {
        Impl* impl = servicing;
        // Only our own hosts carry the hook, and they are only serviced from Poll.
        if (impl == nullptr || impl->host != host) return 1;
        return impl->Intercept() ? 1 : 0;
    }

    void Dropped(const NetAddress& from, const char* why) {
        ++dropped;
        LogDropped(&from, why);
    }

    // A flood must not cost a formatted line per datagram: nothing below debug level, and
    // at debug level a few lines a second and a count of the rest.
    void LogDropped(const NetAddress* from, const char* why) {
        if (Log::Level() < LogLevel::Debug) return;
        const std::uint64_t second = NowMs() / 1000;
        if (second != dropLogSecond) {
            if (dropsUnlogged > 0)
                Log::Debug("Dropped " + std::to_string(dropsUnlogged) + " more datagrams in the last second");
            dropLogSecond = second;
            dropLinesThisSecond = 0;
            dropsUnlogged = 0;
        }
        // With 50 drops in one second, 20 lines are written and 30 are counted; the first drop of
        // a later second logs that count.
        if (++dropLinesThisSecond > kDroppedLinesPerSecond) {
            ++dropsUnlogged;
            return;
        }
        Log::Debug(std::string("Dropped datagram") + (from ? " from " + from->ToString() : std::string()) + ": " + why);
    }

    // True when the datagram was consumed or refused (ENet must not see it).
    bool Intercept() {
        const bool consumed = Screen();
        errno = 0;  // what the handling left says nothing about ENet's next socket call
        return consumed;
    }

    bool Screen() {
        // ServiceEnet compares this with ENet's limit per call to tell an emptied socket from a
        // read that stopped early.
        ++readThisService;
        const std::span<const std::uint8_t> datagram(host->receivedData, host->receivedDataLength);
        const NetAddress from = FromEnet(host->receivedAddress);
        // Consumed whether or not the tag is recognised, so nothing starting with this byte
        // reaches ENet.
        if (!datagram.empty() && datagram[0] == 'K') {
            HandleControl(from, datagram);
            return true;
        }
        const EnetScreenResult screen = EnetDatagramScreen::Check(datagram, settings.maxPacketSize);
        if (!screen.accepted) {
            Dropped(from, screen.reason);
            return true;
        }
        if (screen.hasConnect) {
            if (mode != Mode::Server) {
                Dropped(from, "connect sent to a client");
                return true;
            }
            // A connect that names an existing peer goes on to ENet; one that names none would
            // take a new peer and must be admitted first.
            if (screen.peerId == EnetDatagramScreen::kNoPeer && !AdmitConnect(from, screen)) return true;
        }
        return false;
    }

    // Decides whether ENet may see a new connect. The order matters: a repeat passes at once, a
    // required cookie is checked before anything is answered or evicted, and game slots come
    // before spare peers, so a full server answers with a refusal while a lack of peers stays
    // silent.
    bool AdmitConnect(const NetAddress& from, const EnetScreenResult& screen) {
        std::size_t sameAddress = 0;
        std::size_t freePeers = 0;
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            const ENetPeer& peer = host->peers[i];
            if (peer.state == ENET_PEER_STATE_DISCONNECTED) {
                ++freePeers;
                continue;
            }
            const NetAddress address = FromEnet(peer.address);
            // A repeat of a connect ENet already knows: it ignores it itself.
            if (address == from && peer.connectID == screen.connectId) return true;
            if (address.ipv4 == from.ipv4) ++sameAddress;
        }
        if (settings.requireChallenge && !challenge->Verify(from, screen.connectData, Now())) {
            Dropped(from, "connect without a valid cookie");
            return false;
        }
        // Taken game slots: a refusal tells the client at once.
        const bool full = GameSlotsTaken() >= settings.maxConnections;
        // The second count covers identified connections only. With a limit of 2, two of those
        // from one address bring an answered refusal; one of them plus one handshake end in the
        // silent drop below.
        if (full || GameSlotsTaken(from.ipv4) >= static_cast<int>(host->duplicatePeers)) {
            std::uint8_t refusal[kFullSize];
            std::memcpy(refusal, full ? kFullTag : kAddressFullTag, 4);
            // Copied byte for byte, so the client can compare it directly with its own peer's
            // connectID.
            std::memcpy(refusal + 4, &screen.connectId, 4);
            SendRaw(from, refusal);
            Log::Info("Refused connection from " + from.ToString() + ": " +
                      (full ? "server full" : "too many connections from its address"));
            return false;
        }
        // Peers still in their handshake or unidentified hold the rest: ENet would ignore
        // the connect, and the client's retransmission gets in once one of them is dropped.
        if (sameAddress >= host->duplicatePeers) {
            Dropped(from, "connect over its address's peer limit");
            return false;
        }
        // Eviction costs another connect its peer, so it is tried last, when nothing else speaks
        // against this one.
        if (freePeers == 0 && !EvictOldestUnidentified()) {
            Dropped(from, "connect with no spare peer left");
            return false;
        }
        return true;
    }

    // Frees the peer of the oldest handshake or unidentified connection for a new connect,
    // so that whoever fills the spare peers cannot keep others out: a real client leaves
    // that state within a round trip, a stalling one is the oldest. False when every peer
    // holds an identified connection (or one closing).
    bool EvictOldestUnidentified() {
        const std::uint64_t now = Now();
        std::optional<std::size_t> oldest;
        std::uint64_t oldestSince = 0;
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            const ENetPeer& peer = host->peers[i];
            if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
            std::uint64_t since = 0;
            if (const auto* c = static_cast<const Connection*>(peer.data)) {
                // Identified connections keep their peer, and closing ones already have a
                // deadline.
                if (c->identified || !c->open) continue;
                since = c->connectedAt;
            } else {
                // A handshake that no scan has seen yet counts as started now, which makes it the
                // last choice.
                since = handshakeSince[i] != 0 ? handshakeSince[i] : now;
            }
            if (!oldest || since < oldestSince) {
                oldest = i;
                oldestSince = since;
            }
        }
        if (!oldest) return false;
        ENetPeer& peer = host->peers[*oldest];
        // The peer is about to be reused, and its next user must not start with this age.
        handshakeSince[*oldest] = 0;
        if (auto* c = static_cast<Connection*>(peer.data)) {
            Log::Info("Connection " + std::to_string(c->id) + " (" + c->address +
                      ") had not identified itself when every spare peer was taken: dropped for a new connect");
            // Sends the disconnect at once and frees the peer for the connect being admitted. ENet
            // raises no event for it, so Disconnected is emitted here.
            enet_peer_disconnect_now(&peer, kWireTimeout);
            EmitDisconnected(c->id, DisconnectReason::Timeout);
            Remove(c);
        } else {
            Log::Debug("Dropped the oldest handshake, from " + FromEnet(peer.address).ToString() +
                       ", for a new connect");
            // No Connected event was reported for a bare handshake, so no Disconnected follows.
            enet_peer_reset(&peer);
        }
        ++evictions;
        return true;
    }

    void HandleControl(const NetAddress& from, std::span<const std::uint8_t> datagram) {
        if (HasTag(datagram, kRelayTag)) {
            // The handler runs inside ENet's service; a Connect made from it is carried on by
            // AdvanceClient later in the same Poll.
            if (!rawHandler || !rawHandler(from, datagram)) Dropped(from, "relay datagram not handled");
            return;
        }
        if (mode == Mode::Server) {
            if (const auto hello = NetChallenge::ParseHello(datagram)) {
                // Answered without taking an ENet peer. The cookie is bound to the sender's
                // address, against which AdmitConnect later verifies it.
                SendRaw(from, NetChallenge::MakeReply(*hello, challenge->Cookie(from, Now())));
                return;
            }
        } else if (from == serverAddress) {
            if (const auto reply = NetChallenge::ParseReply(datagram)) {
                // The nonce ties the reply to the current attempt, so a late answer to an earlier
                // Connect is dropped.
                if (clientState == ClientState::AwaitingCookie && reply->nonce == nonce) {
                    cookie = reply->cookie;
                    return;
                }
            } else if (datagram.size() == kFullSize && (HasTag(datagram, kFullTag) || HasTag(datagram, kAddressFullTag))) {
                const Connection* c = Find(kServerConnectionId);
                // The id has to match the connect in progress, so a refusal of an earlier attempt
                // does not end a newer one.
                if (clientState == ClientState::Connecting && c && c->peer &&
                    std::memcmp(datagram.data() + 4, &c->peer->connectID, 4) == 0) {
                    refusedFull = true;
                    refusal = HasTag(datagram, kFullTag) ? DisconnectReason::ServerFull : DisconnectReason::AddressFull;
                    return;
                }
            }
        }
        Dropped(from, "unexpected control datagram");
    }
};

// Null except while ServiceEnet runs on this thread.
thread_local NetTransport::Impl* NetTransport::Impl::servicing = nullptr;

// --- NetTransport ---

NetTransport::NetTransport() : impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
NetTransport::~NetTransport() = default;

bool NetTransport::StartServer(const NetSettings& settings) {
    Impl& s = *impl_;
    // Runs before the checks, so a call with invalid settings still ends a running session. The
    // mode is set last, so a failed start leaves the transport stopped.
    s.Stop();
    if (settings.maxConnections < 1 || settings.maxConnections > ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        settings.maxPacketSize < 1024) {
        Log::Error("Invalid network settings: max connections " + std::to_string(settings.maxConnections) +
                   ", max packet size " + std::to_string(settings.maxPacketSize));
        return false;
    }
    // Stored before OpenHost, which takes its limits from here.
    s.settings = settings;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = settings.port;
    if (!settings.bindAddress.empty() && enet_address_set_host_ip(&address, settings.bindAddress.c_str()) != 0) {
        Log::Error("Invalid bind address " + settings.bindAddress);
        return false;
    }
    // ENet allows 4095 peers: 4 slots and 256 spare make 260, while 4000 slots leave room for 95
    // spare.
    const int spare = std::clamp(settings.spareHandshakePeers, 0, ENET_PROTOCOL_MAXIMUM_PEER_ID - settings.maxConnections);
    if (!s.OpenHost(&address, static_cast<std::size_t>(settings.maxConnections + spare))) {
        Log::Error("Could not listen on UDP port " + std::to_string(settings.port));
        return false;
    }
    s.challenge.emplace();
    s.handshakeSince.assign(s.host->peerCount, 0);
    s.nextId = 1;
    s.ResetCounters();
    s.mode = Mode::Server;
    return true;
}

bool NetTransport::StartClient(const NetSettings& settings) {
    Impl& s = *impl_;
    s.Stop();
    if (settings.maxPacketSize < 1024) {
        Log::Error("Invalid network settings: max packet size " + std::to_string(settings.maxPacketSize));
        return false;
    }
    s.settings = settings;
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    any.port = 0;
    // Port 0 lets the system choose, and one peer is enough because a client has a single server.
    if (!s.OpenHost(&any, 1)) {
        Log::Error("Could not open a UDP socket");
        return false;
    }
    s.ResetCounters();
    s.mode = Mode::Client;
    return true;
}

bool NetTransport::Connect(const NetAddress& address) {
    Impl& s = *impl_;
    // The Find covers a previous connection that is still closing and holds the host's one peer.
    if (s.mode != Mode::Client || s.clientState != Impl::ClientState::Idle || s.Find(kServerConnectionId)) return false;
    s.serverAddress = address;
    s.cookie.reset();
    s.refusedFull = false;
    s.nonce = s.random();
    s.nextHelloAt = 0;
    s.connectDeadline = s.Now() + s.settings.connectTimeoutMs;
    s.clientState = s.settings.useChallenge ? Impl::ClientState::AwaitingCookie : Impl::ClientState::ReadyToConnect;
    // From inside a raw datagram handler the ENet connect waits for the end of the service.
    if (Impl::servicing != &s) s.AdvanceClient(s.Now());
    // True means the attempt has begun. Its outcome arrives as a Connected or Disconnected event,
    // even when ENet could not start the connect just now.
    return true;
}

bool NetTransport::Connect(std::string_view hostAndPort, std::uint16_t defaultPort) {
    const auto address = NetAddress::Resolve(hostAndPort, defaultPort);
    if (!address) {
        Log::Error("Cannot resolve server address " + std::string(hostAndPort));
        return false;
    }
    return Connect(*address);
}

bool NetTransport::StartLocalClient(NetTransport& server) {
    Impl& s = *impl_;
    Impl& srv = *server.impl_;
    if (&server == this || srv.mode != Mode::Server) {
        Log::Error("An in-process client needs a running server");
        return false;
    }
    if (srv.Find(kLocalConnectionId) != nullptr || srv.local) {
        Log::Error("The server already has an in-process client");
        return false;
    }
    s.Stop();
    s.settings = srv.settings;
    s.ResetCounters();
    auto link = std::make_shared<LocalConnection>();
    s.local = link;
    s.localSide = LocalConnection::Side::Client;
    s.Add(kServerConnectionId, nullptr, "local");
    s.mode = Mode::LocalClient;
    // The server keeps nothing of a refused client: the link is closed from its side, so the
    // client can report ServerFull from its own Poll.
    if (srv.GameSlotsTaken() >= srv.settings.maxConnections) {
        link->Close(LocalConnection::Side::Server, DisconnectReason::ServerFull);
        return true;
    }
    srv.local = link;
    srv.localSide = LocalConnection::Side::Server;
    // Identified from the start, so it takes its game slot here without having to send a message.
    srv.MarkOpen(srv.Add(kLocalConnectionId, nullptr, "local"));
    srv.EmitConnected(kLocalConnectionId);
    link->Open(LocalConnection::Side::Server);
    return true;
}

void NetTransport::Stop() { impl_->Stop(); }

NetTransport::Mode NetTransport::GetMode() const { return impl_->mode; }

std::span<const NetEvent> NetTransport::Poll(std::uint32_t waitMs) { return impl_->Poll(waitMs); }

// Queues the message in the channel's batcher; nothing leaves until Flush, or Disconnect, which
// flushes first. True therefore means accepted, not delivered.
bool NetTransport::Send(ConnectionId connection, NetChannel channel, std::span<const std::uint8_t> message) {
    Impl& s = *impl_;
    const auto ch = static_cast<std::size_t>(channel);
    if (ch >= kNetChannelCount) return false;
    Connection* c = s.Find(connection);
    if (c == nullptr || !c->open) return false;
    if (message.empty() || message.size() > MaxMessageSize()) {
        Log::Error("Cannot send a message of " + std::to_string(message.size()) + " bytes (limit " +
                   std::to_string(MaxMessageSize()) + ")");
        return false;
    }
    c->batchers[ch].Add(message);
    // Counts the bare message; framing and headers show up in wireSent.
    s.payloadSent += message.size();
    return true;
}

bool NetTransport::Send(ConnectionId connection, NetChannel channel, const NetWriter& message) {
    return Send(connection, channel, message.Data());
}

void NetTransport::Flush() { impl_->Flush(); }

void NetTransport::Disconnect(ConnectionId connection, DisconnectReason reason) {
    impl_->Disconnect(connection, reason);
}

// The text goes to our log only; the other side learns just Kicked.
void NetTransport::Kick(ConnectionId connection, std::string_view reason) {
    Connection* c = impl_->Find(connection);
    if (c == nullptr || !c->open) return;
    Log::Warning("Kicking connection " + std::to_string(connection) + " (" + c->address + "): " + std::string(reason));
    impl_->Disconnect(connection, DisconnectReason::Kicked);
}

bool NetTransport::IsConnected(ConnectionId connection) const {
    const auto& open = impl_->open;
    return std::find(open.begin(), open.end(), connection) != open.end();
}

// This is the live list, which Poll and Disconnect change, so copy it before closing connections
// in a loop over it.
const std::vector<ConnectionId>& NetTransport::Connections() const { return impl_->open; }

// Also answers for connections that ended recently, until Poll clears their entry from the
// departed lists.
std::string NetTransport::AddressText(ConnectionId connection) const {
    if (const Connection* c = impl_->Find(connection)) return c->address;
    for (const auto* list : {&impl_->departedRecently, &impl_->departedReported})
        for (const auto& [id, address] : *list)
            if (id == connection) return address;
    return {};
}

// Asks the socket rather than the settings, so it gives the chosen port when 0 was requested.
std::uint16_t NetTransport::ListenPort() const {
    if (impl_->host == nullptr) return 0;
    ENetAddress address{};
    if (enet_socket_get_address(impl_->host->socket, &address) != 0) return 0;
    return address.port;
}

std::size_t NetTransport::MaxMessageSize() const { return LargestMessage(impl_->settings.maxPacketSize); }

const NetSettings& NetTransport::Settings() const { return impl_->settings; }

std::uint64_t NetTransport::PayloadBytesSent() const { return impl_->payloadSent; }

std::uint64_t NetTransport::BytesSentWithOverhead() const {
    const ENetHost* host = impl_->host;
    // Adds what ENet has sent since the last AccumulateEnetCounters, so the figure is current
    // between polls.
    return impl_->wireSent + (host ? host->totalSentData + kUdpIpOverhead * host->totalSentPackets : 0);
}

std::uint64_t NetTransport::DatagramsSent() const {
    const ENetHost* host = impl_->host;
    return impl_->datagramsSent + (host ? host->totalSentPackets : 0);
}

std::uint64_t NetTransport::DroppedDatagrams() const { return impl_->dropped; }

std::uint64_t NetTransport::EvictedPeers() const { return impl_->evictions; }

std::uint64_t NetTransport::SocketFailures() const { return impl_->socketFailures; }

std::size_t NetTransport::ReceiveBufferSize() const { return impl_->host ? impl_->receiveBuffer : 0; }

// Not owned: the clock must outlive its use here. Times already stored are not converted, so set
// it before any connection exists.
void NetTransport::SetClock(const Clock* clock) { impl_->clock = clock; }

bool NetTransport::SendRawDatagram(const NetAddress& to, std::span<const std::uint8_t> datagram) {
    return impl_->SendRaw(to, datagram);
}

bool NetTransport::SendRawDatagram(std::string_view hostAndPort, std::span<const std::uint8_t> datagram) {
    const auto address = NetAddress::Resolve(hostAndPort, kDefaultPort);
    if (!address) {
        Log::Error("Cannot resolve address " + std::string(hostAndPort));
        return false;
    }
    return impl_->SendRaw(*address, datagram);
}

// Kept across Stop and restarts. The handler returns true for a relay datagram it has dealt with;
// false counts it as dropped.
void NetTransport::SetRawDatagramHandler(RawDatagramHandler handler) { impl_->rawHandler = std::move(handler); }
