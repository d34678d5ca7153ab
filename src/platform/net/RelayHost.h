#pragma once
// The host's side of the relay, on the host's own game socket: registers the match with the
// relay (and keeps re-registering, which keeps the router's mapping toward the relay open),
// and answers each "client on relay port P" notice with an Open datagram sent to P, which
// opens the router's mapping for that client's traffic. The host's ENet then sees every
// relayed client as its own address (the relay's address with port P).
// Main thread: Update each frame; the transport calls the handler from its receive path.

#include <chrono>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "platform/net/NetAddress.h"
#include "platform/net/RelayHooks.h"
#include "platform/net/RelayMessage.h"

struct RelayHostSettings {
    // Re-registration while registered; below the usual 30 s idle life of a UDP mapping.
    std::chrono::milliseconds keepAliveInterval{5000};
    // Registration retries until the relay first answers.
    std::chrono::milliseconds retryInterval{500};
};

class RelayHost {
public:
    enum class State { Registering, Registered, Refused };

    RelayHost(RelayHooks hooks, NetAddress relay, std::uint64_t matchId, RelayToken hostToken,
              RelayHostSettings settings = {});
    ~RelayHost();
    RelayHost(const RelayHost&) = delete;
    RelayHost& operator=(const RelayHost&) = delete;

    // Sends the registration when due.
    void Update(std::chrono::steady_clock::time_point now);
    // One datagram handed over by the transport; false when it was dropped (only the
    // relay's own address is listened to).
    bool HandleDatagram(const NetAddress& from, std::span<const std::uint8_t> bytes);

    State GetState() const { return state_; }
    RelayRefusal Refusal() const { return refusal_; }
    // Client notices answered (repeats included).
    int OpensSent() const { return opensSent_; }
    // Whether `addressText` ("a.b.c.d:port", as the transport names a peer) is the relay's
    // address on a session port the relay announced: only such a peer came through the relay
    // (and so through the matchmaker's admission).
    bool IsRelayedPeer(const std::string& addressText) const;

private:
    void SendRegister(std::chrono::steady_clock::time_point now);
    void Reject(const NetAddress& from, const std::string& why);

    RelayHooks hooks_;
    NetAddress relay_;
    std::uint64_t matchId_;
    RelayToken hostToken_;
    RelayHostSettings settings_;
    State state_ = State::Registering;
    RelayRefusal refusal_ = RelayRefusal::BadToken;
    bool sentOnce_ = false;
    std::chrono::steady_clock::time_point lastSend_{};
    std::chrono::steady_clock::time_point nextSend_{};
    int opensSent_ = 0;
    std::set<std::uint16_t> sessionPorts_;  // announced by the relay, bounded
    int rejected_ = 0;
};
