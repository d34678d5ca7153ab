#pragma once
// The session layer's transport: ENet over UDP, or the in-process connection of host mode.
// One transport is either a server (listens; connection 0 is a host's own client, remote
// connections count up from 1), a client (one connection, id 0, to a server or a relay)
// or the in-process client of a server in the same process (host mode: no sockets).
//
// Channel 0 is reliable and ordered, channel 1 unreliable and sequenced. Everything runs
// on the main thread: Send() queues a message, Flush() (once per frame) sends what was
// queued, packing the messages for one connection and channel into as few datagrams as the
// MTU allows, and Poll() (once per frame) returns what happened since the last Poll().
//
// Hardening: every datagram is screened before ENet parses it (EnetDatagramScreen); a
// connect needs the cookie of a stateless challenge (NetChallenge), so a spoofed source
// never holds a slot, and a real one that stalls in the handshake is dropped after
// NetSettings::handshakeTimeoutMs; ENet's limits (peers per address, packet size, waiting
// data, 2 channels) come from NetSettings.
//
// Game slots: a server connection is reported Connected when its ENet handshake completes
// (so the session can hear its greeting and send it the scene), but it takes one of the
// maxConnections game slots only once it has identified itself: when its first message
// arrives. That is all the transport checks; a real client's first message is the session's
// protocol greeting, sent at once, and the session drops a connection whose greeting is
// wrong or late, or that does not load the server's scene in time (NetworkManager).
// Handshakes and unidentified connections live in spareHandshakePeers extra ENet peers; one
// that has not identified itself after identifyTimeoutMs is dropped (Timeout), and one that
// identifies itself when every game slot is taken is dropped as ServerFull. When a connect
// finds every spare peer taken, the oldest handshake or unidentified connection is dropped
// to make room, so whoever fills them cannot keep others out. A connect is refused "server
// full" only when the game slots (or its address's share of them) are really taken; a
// connect over its address's limit of peers in any state is ignored, and the client's
// retransmission gets in once a stalled handshake of that address is dropped.
//
// Receiving: Poll reads the socket until it is empty or settings.receiveBudgetUs is spent
// (ENet alone reads at most 256 datagrams a call); a datagram too large for ENet's buffer
// is dropped and reading goes on.
//
// Relay hooks: a datagram that starts with "KRLY" never reaches ENet; it goes to the raw
// datagram handler, from inside Poll(). SendRawDatagram() sends from the same socket, so
// a relay sees one address for the control traffic and the ENet traffic.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/NetAddress.h"
#include "platform/net/NetSettings.h"
#include "platform/net/NetTypes.h"

class Clock;
class NetWriter;

class NetTransport {
public:
    enum class Mode : std::uint8_t { Stopped, Server, Client, LocalClient };
    using RawDatagramHandler = std::function<bool(const NetAddress& from, std::span<const std::uint8_t> datagram)>;

    static constexpr std::uint16_t kDefaultPort = 7777;
    // Overhead counted per datagram of the in-process connection, as if it were a socket
    // (IPv4 and UDP headers, ENet's header and command).
    static constexpr std::uint64_t kLocalDatagramOverhead = 38;
    // Counted per datagram sent through a socket on top of ENet's own bytes (IPv4 and UDP).
    static constexpr std::uint64_t kUdpIpOverhead = 28;

    NetTransport();
    ~NetTransport();  // Stop()
    NetTransport(const NetTransport&) = delete;
    NetTransport& operator=(const NetTransport&) = delete;

    // Listens on settings.port. False, logged, when the socket cannot be opened.
    bool StartServer(const NetSettings& settings = {});
    // Opens a client socket on a free port, not yet connected (raw datagrams work at once,
    // e.g. to register with a relay before connecting through it).
    bool StartClient(const NetSettings& settings = {});
    // Client: begins connecting; a later Poll reports Connected or Disconnected (Timeout
    // after settings.connectTimeoutMs, ServerFull when the server refuses). The address
    // may be a relay's. False when not a client, already connected or connecting.
    bool Connect(const NetAddress& address);
    bool Connect(std::string_view hostAndPort, std::uint16_t defaultPort = kDefaultPort);
    // Host mode: this transport becomes the in-process client of `server`, a running
    // server of this process, as its connection 0. Connected (or Disconnected with
    // ServerFull) follows at the next Poll on each side.
    bool StartLocalClient(NetTransport& server);
    // Closes every connection (the other sides see Normal) and the socket. Counters stay.
    void Stop();

    Mode GetMode() const;
    bool IsServer() const { return GetMode() == Mode::Server; }
    bool IsClient() const { return GetMode() == Mode::Client || GetMode() == Mode::LocalClient; }

    // Receives and returns the events since the last call. Data spans and the returned
    // span stay valid until the next Poll() or Stop(). `waitMs` waits on the socket for the
    // first event (0: never blocks; tests and tools only, a game frame passes 0).
    std::span<const NetEvent> Poll(std::uint32_t waitMs = 0);

    // Queues one message (1 to MaxMessageSize() bytes) for the next Flush(). False for an
    // unknown or closing connection, or a bad size (logged).
    bool Send(ConnectionId connection, NetChannel channel, std::span<const std::uint8_t> message);
    bool Send(ConnectionId connection, NetChannel channel, const NetWriter& message);
    // Sends everything queued, in batches.
    void Flush();

    // Sends what is queued for the connection, then closes it: no more of its data is
    // delivered, and it is forced off after settings.disconnectGraceMs even if the other
    // side does not cooperate. Disconnected(reason) follows at a later Poll.
    void Disconnect(ConnectionId connection, DisconnectReason reason = DisconnectReason::Normal);
    // Logs the reason with the peer's address, then Disconnect(connection, Kicked). Send
    // the kick message first: it is delivered before the connection ends.
    void Kick(ConnectionId connection, std::string_view reason);

    bool IsConnected(ConnectionId connection) const;
    // Open connections (not closing), oldest first.
    const std::vector<ConnectionId>& Connections() const;
    // "127.0.0.1:50000" for a socket connection, "local" for the in-process one, "" if
    // unknown. Still answers for a connection while its Disconnected event is handled.
    std::string AddressText(ConnectionId connection) const;
    // Server: the port actually bound (useful with settings.port 0).
    std::uint16_t ListenPort() const;
    std::size_t MaxMessageSize() const;
    const NetSettings& Settings() const;

    // Cumulative, 64-bit, reset when the transport starts. Payload: message bytes given to
    // Send. With overhead: what left this transport, ENet's datagrams plus IPv4 and UDP
    // headers for sockets (raw datagrams included), batches plus kLocalDatagramOverhead
    // per datagram for the in-process connection.
    std::uint64_t PayloadBytesSent() const;
    std::uint64_t BytesSentWithOverhead() const;
    std::uint64_t DatagramsSent() const;
    // Received datagrams refused before ENet (screen, challenge, unexpected control data,
    // truncated: too large to read).
    std::uint64_t DroppedDatagrams() const;
    // Server: handshakes and unidentified connections dropped to free a peer for a new
    // connect when every spare peer was taken.
    std::uint64_t EvictedPeers() const;
    // Sends and receives that failed with a socket error (logged, a line per 10 s at most).
    std::uint64_t SocketFailures() const;
    // The socket's receive buffer as the system granted it (0 when stopped).
    std::size_t ReceiveBufferSize() const;

    // The clock of the transport's own deadlines (handshake, identification, connect and
    // close deadlines, cookie buckets); null, the default, is the system's steady clock.
    // ENet's retransmissions, pings and peer time-outs always run on real time. Tests only.
    void SetClock(const Clock* clock);

    // Sends a datagram outside ENet from this transport's socket (server or client mode).
    bool SendRawDatagram(const NetAddress& to, std::span<const std::uint8_t> datagram);
    bool SendRawDatagram(std::string_view hostAndPort, std::span<const std::uint8_t> datagram);
    // Receives every datagram that starts with "KRLY", from inside Poll(); it may send raw
    // datagrams and should defer anything else. Returning false counts it as dropped.
    void SetRawDatagramHandler(RawDatagramHandler handler);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
