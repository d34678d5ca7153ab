#pragma once
// The game's client of the matchmaking service. Requests run one after another on a worker
// thread; their replies wait until the owner calls Poll (every frame, on the main thread),
// which hands each to the event handler there. Every reply is checked before it becomes an
// event: a malformed one is a failed event with the reason, never a crash.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/NetAddress.h"

struct MatchmakerClientSettings {
    MatchmakerClientSettings() = default;
    MatchmakerClientSettings(std::string serviceUrl) : url(std::move(serviceUrl)) {}

    std::string url = "http://127.0.0.1:8080";  // http:// or https://, host and port
    std::string caCertFile;                      // https: trust this certificate file (else the system's)
    bool verifyCertificate = true;
    std::chrono::milliseconds timeout{5000};  // connect, and each read or write
    std::size_t maxQueued = 32;               // requests waiting; more are refused at once
    std::size_t maxReplyBytes = 256 * 1024;
};

struct MatchmakerMatch {
    std::string id;
    std::string name;
    int size = 0;
    int current = 0;
    bool isPrivate = false;
};

enum class MatchmakerRequestKind { Create, List, Join, Leave, Destroy, Heartbeat };

struct MatchmakerEvent {
    MatchmakerRequestKind kind = MatchmakerRequestKind::List;
    std::uint32_t request = 0;  // as returned by the call that asked
    bool success = false;
    int status = 0;       // HTTP status; 0 when no answer came (the connection failed or dropped)
    std::string error;    // the service's error text, or why the request failed
    std::string matchId;  // every kind but List
    std::string hostToken;  // Create
    std::string relay;      // Join, Create: the relay's "host:port" as the service gave it
    NetAddress relayAddress;  // Join, Create: resolved to IPv4 on the worker thread (port 0: none given)
    std::string token;          // Join: the join token (for the relay and for Leave)
    std::vector<MatchmakerMatch> matches;  // List
};

class MatchmakerClient {
public:
    using EventHandler = std::function<void(const MatchmakerEvent&)>;

    explicit MatchmakerClient(MatchmakerClientSettings settings);
    // Abandons queued requests and cuts short the one in flight.
    ~MatchmakerClient();
    MatchmakerClient(const MatchmakerClient&) = delete;
    MatchmakerClient& operator=(const MatchmakerClient&) = delete;

    void SetEventHandler(EventHandler handler);

    // Each returns the request's number (never 0), which its event carries.
    std::uint32_t CreateMatch(const std::string& name, int size, bool advertise, const std::string& password);
    std::uint32_t ListMatches(int page, int pageSize, const std::string& filter, bool includePrivate);
    std::uint32_t JoinMatch(const std::string& matchId, const std::string& password);
    std::uint32_t LeaveMatch(const std::string& matchId, const std::string& token);
    std::uint32_t DestroyMatch(const std::string& matchId, const std::string& hostToken);
    std::uint32_t Heartbeat(const std::string& matchId, const std::string& hostToken);

    // Delivers every finished reply to the handler; returns how many.
    int Poll();
    // Requests asked for whose events Poll has not delivered yet.
    std::size_t Outstanding() const { return outstanding_; }

    static const char* KindName(MatchmakerRequestKind kind);

private:
    struct Job;
    struct Worker;
    std::uint32_t Submit(Job job, const std::string* token = nullptr);

    MatchmakerClientSettings settings_;
    std::unique_ptr<Worker> worker_;
    EventHandler handler_;
    std::uint32_t nextRequest_ = 1;
    std::size_t outstanding_ = 0;
};
