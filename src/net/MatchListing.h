#pragma once
// This host's match as the matchmaking service lists it, for a dedicated server and for a
// player's own device hosting online alike: Create registers the match (name, size,
// password: a match with a password is private), and once the service accepts it the
// session opens its side of the match on the service's relay (GameNetwork::HostThroughRelay),
// so that the players the service admits reach it through the relay. Poll keeps the
// heartbeat that keeps the match listed. DestroySoon takes the match off a moment later:
// destroying it closes its relay sessions at once, which could swallow the disconnect its
// players are being sent through them.
//
// Log lines: "On Match created!! True" (or "False (why)"); a failed heartbeat is a warning.
// The password is never logged.

#include <memory>
#include <string>

class MatchmakerClient;

class MatchListing {
public:
    explicit MatchListing(const std::string& url);
    ~MatchListing();  // takes the match off the list

    float HeartbeatInterval = 10.0f;  // seconds
    static constexpr double kDestroyDelay = 0.5;  // seconds after DestroySoon

    void Create(const std::string& name, int size, const std::string& password, double now);
    // Answers of the service, the heartbeat and a due destruction.
    void Poll(double now);
    void DestroySoon(double now);
    void DestroyNow();

    const std::string& MatchId() const { return matchId_; }
    bool Listed() const { return !matchId_.empty(); }

private:
    std::unique_ptr<MatchmakerClient> client_;
    std::string matchId_, hostToken_;
    double heartbeatTmp_ = 0.0;
    double destroyAt_ = -1.0;
};
