#pragma once
// The settings of a NetTransport. The limits sit far below ENet's own defaults (4095 peers
// per address, 32 MiB packets, 32 MiB of data waiting per peer): a game message is small,
// and a peer must not be able to make the server buffer much on its behalf.

#include <cstddef>
#include <cstdint>
#include <string>

struct NetSettings {
    // Server: the UDP port to listen on (0 picks a free one: see NetTransport::ListenPort).
    std::uint16_t port = 7777;
    // Server: the local IPv4 address to listen on ("" for every address;
    // "127.0.0.1" for a session no other machine may join).
    std::string bindAddress;
    // Server: game slots, the connections that have identified themselves (see
    // NetTransport), counting a host's own in-process client.
    int maxConnections = 4;
    // Server: ENet peers kept beyond maxConnections for handshakes and for connections that
    // have not identified themselves yet, so that neither can hold a game slot. A peer costs
    // a few hundred bytes; when all are taken a new connect replaces the oldest of them.
    int spareHandshakePeers = 256;
    // Server: ENet peers from one IP address, in any state: handshakes and unidentified
    // connections count too (players behind one router share an address; a relay's clients
    // all come from the relay's address, so a relayed host raises it).
    int maxPeersPerAddress = 2;
    // Server: admit an ENet connect only with a valid cookie from the hello exchange.
    bool requireChallenge = true;
    // Server: a connect that has not completed its handshake after this is dropped.
    std::uint32_t handshakeTimeoutMs = 3000;
    // Server: a connection that has delivered no message this long after its handshake is
    // dropped. A real client sends its protocol greeting as soon as it is connected, so
    // this only has to cover a slow round trip and a server frame spent loading a scene.
    std::uint32_t identifyTimeoutMs = 4000;

    // Client: run the hello exchange before the ENet connect (off only for a peer that
    // does not answer hellos).
    bool useChallenge = true;
    // Client: a connect that has not completed after this fails with a time-out.
    std::uint32_t connectTimeoutMs = 5000;

    // Both: the largest ENet packet (a batch of messages, or one message) sent or received.
    std::size_t maxPacketSize = 64 * 1024;
    // Both: the most received data ENet holds for one peer before it is delivered.
    std::size_t maxWaitingData = 256 * 1024;
    // Both: a connection silent for this long is dropped with a time-out.
    std::uint32_t timeoutMs = 10000;
    // Both: a connection we close is forced off after this, whether or not the other side
    // acknowledges (pending reliable data is sent first).
    std::uint32_t disconnectGraceMs = 1000;
    // Both: the most time one Poll spends reading the socket; what is left waits in the
    // socket's buffer for the next Poll.
    std::uint32_t receiveBudgetUs = 4000;
    // Both: the socket's receive buffer, asked of the system (which may cap it), so that a
    // burst arriving between two frames is not lost.
    int receiveBufferBytes = 4 * 1024 * 1024;
};
