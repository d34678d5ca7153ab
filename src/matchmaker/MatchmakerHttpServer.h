#pragma once
// The matchmaker's HTTP(S) server: event-driven, on a few I/O threads, so slow or idle
// connections cost a socket and a little memory each and never a thread. Every connection
// lives under a deadline: the first request (with the TLS handshake) and every later one
// must arrive whole within `httpRequestTimeout`, a kept-alive connection may wait
// `httpIdleTimeout` for its next request and serves at most `httpMaxRequestsPerConnection`.
// Connections are capped in total and per client address; one over its address's share is
// answered 429 and closed, one over the total is closed at once. A request that runs out of
// time is answered 408. Requests go to the handler on an I/O thread: it must be quick.

#include <cstddef>
#include <functional>
#include <memory>

#include "matchmaker/MatchmakerApi.h"
#include "matchmaker/MatchmakerSettings.h"

class ServiceLog;

struct MatchmakerHttpStats {
    std::size_t open = 0;               // connections open now
    std::size_t refusedPerAddress = 0;  // answered 429 for their address's share
    std::size_t refusedTotal = 0;       // closed at once: the server was at its total
    std::size_t timedOut = 0;           // requests answered 408
};

class MatchmakerHttpServer {
public:
    using Handler = std::function<MatchmakerApiResponse(const MatchmakerApiRequest&)>;

    MatchmakerHttpServer(const MatchmakerSettings& settings, ServiceLog& log, Handler handler);
    ~MatchmakerHttpServer();
    MatchmakerHttpServer(const MatchmakerHttpServer&) = delete;
    MatchmakerHttpServer& operator=(const MatchmakerHttpServer&) = delete;

    // Loads the certificate (when the settings name one), binds and starts the I/O threads;
    // false, logged, when it cannot. Stop closes every connection and joins the threads.
    bool Start();
    void Stop();
    int Port() const;
    bool UsesTls() const;
    MatchmakerHttpStats Stats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
