#pragma once
// The UDP relay. Hosts and clients talk to its main port from their own game sockets:
//  - a host registers its match with the host token ("Register", renewed as a keep-alive);
//  - a client presents a join token ("Join"); the relay opens a session socket of its own
//    (port P) for that client and tells the host's registered address "client on relay port
//    P" with a session secret; the host answers from its game socket to P ("Open"), which
//    opens the host's router toward P and tells the relay the host's address for P;
//  - the relay then admits the client ("Admitted") and forwards datagrams both ways: from
//    the client's address on the main port to the host from P, and from the host on P to the
//    client from the main port. The host's ENet sees each client as its own address (the
//    relay's with port P); the client's ENet sees the relay as its server.
// Only datagrams between admitted endpoints are forwarded; ENet's protocol is never parsed.
// Single-threaded: one thread calls PollOnce; Wake and Stats may be called from any thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "matchmaker/MatchmakerSettings.h"
#include "platform/net/NetAddress.h"
#include "platform/net/RelayMessage.h"

class MatchRegistry;
class ServiceLog;

struct MatchRelayStats {
    std::uint64_t toHost = 0;       // datagrams forwarded client -> host
    std::uint64_t toClient = 0;     // datagrams forwarded host -> client
    std::uint64_t dropped = 0;      // from endpoints that are not admitted, or oversized
    std::uint64_t malformed = 0;    // "KRLY" datagrams that failed to decode or came to the wrong socket
    std::uint64_t refused = 0;      // Refused answers sent
    std::uint64_t sessionsOpened = 0;
    std::uint64_t sessionsClosed = 0;
    std::uint64_t sessions = 0;     // live now
};

class MatchRelay {
public:
    // Larger than ENet's largest datagram (its maximum MTU, 4096).
    static constexpr std::size_t kMaxDatagram = 4096;

    MatchRelay(const MatchmakerSettings& settings, MatchRegistry& registry, ServiceLog& log);
    ~MatchRelay();
    MatchRelay(const MatchRelay&) = delete;
    MatchRelay& operator=(const MatchRelay&) = delete;

    // Binds the main port (0: chosen by the system); false, logged, when it cannot.
    bool Open(const std::string& bindAddress, int port);
    int Port() const { return port_; }

    // Waits up to `timeoutMs` for datagrams, handles them, then runs the timers (session
    // idle time, admissions waiting for their host, notices, ended matches).
    void PollOnce(int timeoutMs);
    // Ends a PollOnce that is waiting (thread-safe).
    void Wake();

    MatchRelayStats Stats() const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Session {
        std::uint32_t id = 0;
        std::uint64_t matchId = 0;
        RelayToken token{};   // the member's join token
        RelayToken secret{};  // proves an Open came from the host that got the notice
        NetAddress client;
        NetAddress host;    // learned from the host's Open on this session's socket
        int fd = -1;
        std::uint16_t port = 0;
        bool open = false;
        TimePoint created{};
        TimePoint lastActivity{};
        TimePoint lastNotice{};
    };
    struct HostRegistration {
        NetAddress address;
        TimePoint lastSeen{};
    };

    TimePoint Now() const;
    void DrainMain(TimePoint now);
    void DrainSession(std::uint32_t sessionId, TimePoint now);
    void HandleControl(const NetAddress& from, std::span<const std::uint8_t> bytes, TimePoint now);
    void HandleRegister(const NetAddress& from, const RelayMessage& m, TimePoint now);
    void HandleJoin(const NetAddress& from, const RelayMessage& m, TimePoint now);
    void HandleSessionControl(Session& s, const NetAddress& from, std::span<const std::uint8_t> bytes);
    void SendNotice(Session& s, TimePoint now);
    void SendFromMain(const NetAddress& to, std::span<const std::uint8_t> bytes);
    void SendControl(int fd, const NetAddress& to, const RelayMessage& m);
    void Refuse(const NetAddress& to, std::uint64_t matchId, RelayRefusal refusal);
    void CloseSession(std::uint32_t sessionId, const char* why, bool releaseMember);
    void ApplyRelayEvents();
    void Maintain(TimePoint now);
    template <class Why>
    void NoteBad(std::atomic<std::uint64_t>& counter, const NetAddress& from, Why why);

    MatchmakerSettings settings_;
    MatchRegistry& registry_;
    ServiceLog& log_;
    std::uint32_t bindHost_ = 0;
    int mainFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    std::uint32_t nextSessionId_ = 1;
    std::unordered_map<std::uint64_t, std::uint32_t> byClient_;  // client address key -> session id
    std::unordered_map<std::uint32_t, std::unique_ptr<Session>> sessions_;
    std::unordered_map<std::uint32_t, int> perAddress_;  // client IPv4 -> live sessions
    std::unordered_map<std::uint64_t, std::size_t> perMatch_;  // match id -> live sessions
    std::unordered_map<std::uint64_t, HostRegistration> hosts_;
    TimePoint lastMaintenance_{};
    bool maintainedOnce_ = false;
    std::array<std::uint8_t, kMaxDatagram> buffer_{};

    std::atomic<std::uint64_t> toHost_{0}, toClient_{0}, dropped_{0}, malformed_{0}, refused_{0};
    std::atomic<std::uint64_t> sessionsOpened_{0}, sessionsClosed_{0}, sessionCount_{0};
    std::atomic<std::uint64_t> refusalsNoted_{0};  // throttles the log of refusals
};
