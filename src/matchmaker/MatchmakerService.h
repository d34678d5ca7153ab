#pragma once
// The whole matchmaking and relay service in one object: the HTTP(S) server on its I/O
// threads and the UDP relay on a thread of its own, sharing one registry of matches. The
// standalone program runs one; a game process runs one on loopback ports for a LAN party.
// Start, Stop and Poll belong to the owner's thread; Poll hands the service's log messages
// to Log there (call it every frame or so).

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "matchmaker/MatchmakerSettings.h"

class MatchRegistry;
class MatchRelay;
class ServiceLog;
class MatchmakerApi;
class MatchmakerHttpServer;
struct MatchRelayStats;
struct MatchmakerHttpStats;

class MatchmakerService {
public:
    explicit MatchmakerService(MatchmakerSettings settings);
    ~MatchmakerService();
    MatchmakerService(const MatchmakerService&) = delete;
    MatchmakerService& operator=(const MatchmakerService&) = delete;

    // Binds both ports and starts serving; false (with the reason logged) when it cannot.
    bool Start();
    // Stops serving and joins the threads; safe to call twice.
    void Stop();
    bool IsRunning() const { return running_; }
    // Delivers queued log messages on the calling thread.
    void Poll();

    // The bound ports (useful when the settings asked for port 0).
    int HttpPort() const { return httpPort_; }
    int RelayPort() const;
    bool UsesTls() const;
    // "http://127.0.0.1:PORT" (https with TLS), with the bind address (loopback when it binds all).
    std::string BaseUrl() const;

    MatchRegistry& Registry() { return *registry_; }
    MatchRelayStats RelayStats() const;
    MatchmakerHttpStats HttpStats() const;

private:
    MatchmakerSettings settings_;
    std::unique_ptr<ServiceLog> log_;
    std::unique_ptr<MatchRegistry> registry_;
    std::unique_ptr<MatchRelay> relay_;
    std::unique_ptr<MatchmakerApi> api_;
    std::unique_ptr<MatchmakerHttpServer> http_;
    std::thread relayThread_;
    std::atomic<bool> stopping_{false};
    bool running_ = false;
    int httpPort_ = 0;
};
