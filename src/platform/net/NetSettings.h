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
    // Server: the local IPv4 address to listen on ("" for every address).
    std::string bindAddress;
    // Server: connections at once, counting a host's own in-process client.
    int maxConnections = 4;
    // Server: connections from one IP address (players behind one router share an address;
    // a relay's clients all come from the relay's address, so a relayed host raises it).
    int maxPeersPerAddress = 2;
    // Server: admit an ENet connect only with a valid cookie from the hello exchange.
    bool requireChallenge = true;
    // Server: a connect that has not completed its handshake after this is dropped.
    std::uint32_t handshakeTimeoutMs = 3000;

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
};
