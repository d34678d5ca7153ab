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
// A failed create, or a heartbeat the service answers 404 (it dropped the match, e.g. after
// missing heartbeats), lists the match anew after a back-off (RetryDelay, doubled each failure
// up to MaxRetryDelay). The destructor sends the delete and waits for it a short moment
// (DestroyWait), so a host that stops does not stay listed until the service times it out.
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
    float RetryDelay = 1.0f;          // seconds before the first new try
    float MaxRetryDelay = 30.0f;
    float DestroyWait = 1.0f;         // seconds the destructor waits for the delete's answer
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
    std::string name_, password_;  // to list the match anew; the password is never logged
    int size_ = 0;
    bool wanted_ = false;       // Create was called and no destruction since
    bool creating_ = false;     // a create is in flight
    double retryAt_ = -1.0;
    double backoff_ = 0.0;
    double now_ = 0.0;          // the last time Poll or Create was given
    double heartbeatTmp_ = 0.0;
    double destroyAt_ = -1.0;
    void SendCreate(double now);
    void ScheduleRetry(const std::string& why);
};
