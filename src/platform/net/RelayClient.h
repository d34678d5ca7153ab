#pragma once
// The client's side of the relay admission, on the client's own game socket: presents the
// join token from the matchmaker to the relay until the relay admits this endpoint (or
// refuses it, or time runs out). Once admitted the owner connects its ENet host to the relay
// address as if it were the game host; ENet's own traffic then keeps the session alive.
// Main thread: Update each frame; the transport calls the handler from its receive path.

#include <chrono>
#include <cstdint>
#include <span>

#include "platform/net/NetAddress.h"
#include "platform/net/RelayHooks.h"
#include "platform/net/RelayMessage.h"

struct RelayClientSettings {
    std::chrono::milliseconds retryInterval{250};
    // Admission waits for the host to open its side; past this the attempt is given up.
    std::chrono::milliseconds timeout{10000};
};

class RelayClient {
public:
    enum class State { Joining, Admitted, Refused, TimedOut };

    RelayClient(RelayHooks hooks, NetAddress relay, std::uint64_t matchId, RelayToken joinToken,
                RelayClientSettings settings = {});
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    // Sends the join request when due; the first call starts the timeout.
    void Update(std::chrono::steady_clock::time_point now);
    // One datagram handed over by the transport; false when it was dropped.
    bool HandleDatagram(const NetAddress& from, std::span<const std::uint8_t> bytes);

    State GetState() const { return state_; }
    bool Done() const { return state_ != State::Joining; }
    RelayRefusal Refusal() const { return refusal_; }
    const NetAddress& Relay() const { return relay_; }

private:
    void Reject(const NetAddress& from, const std::string& why);

    RelayHooks hooks_;
    NetAddress relay_;
    std::uint64_t matchId_;
    RelayToken joinToken_;
    RelayClientSettings settings_;
    State state_ = State::Joining;
    RelayRefusal refusal_ = RelayRefusal::BadToken;
    bool started_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point nextSend_{};
    int rejected_ = 0;
};
