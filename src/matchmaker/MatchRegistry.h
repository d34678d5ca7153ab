#pragma once
// Every match the service knows, behind one mutex (the HTTP server calls in from its worker
// threads, the relay from its own). Expiry runs on the injected clock at the start of every
// call, so a host's heartbeat loss or an unused join token takes effect without a timer.
//
// A match counts its host as one player: `current` starts at 1, each join adds one (its
// join token becomes a member's token), each leave takes one away. A join token admits one
// endpoint at the relay within its lifetime; one never used in time gives its seat back.
//
// Limits, each checked before the slow password hash: matches in all and per creating
// address, private matches created per address (a bucket), unused join tokens per joining
// address, per address and match, and per match, wrong passwords per address (a bucket) and
// per match (a growing delay, whatever the address, with a slow second door for addresses
// that never guessed wrong there), and hashes running at once, in all and per address.

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "matchmaker/AttemptLimiter.h"
#include "matchmaker/MatchmakerSettings.h"
#include "matchmaker/PasswordHasher.h"
#include "platform/net/RelayMessage.h"

class ServiceLog;

enum class MatchmakerStatus { Ok, BadRequest, Forbidden, NotFound, Conflict, TooManyRequests, Unavailable };

struct MatchmakerResult {
    MatchmakerStatus status = MatchmakerStatus::Ok;
    std::string error;
    int retryAfterSeconds = 0;  // with TooManyRequests or Unavailable: when trying again makes sense
    bool Ok() const { return status == MatchmakerStatus::Ok; }
};

struct MatchSummary {
    std::string id;
    std::string name;
    int size = 0;
    int current = 0;
    bool isPrivate = false;
};

struct MatchListQuery {
    int page = 0;
    int pageSize = 50;
    std::string filter;  // case-insensitive part of the name; empty: every match
    bool includePrivate = true;
};

// What the relay must act on: a match that ended, or a member that left.
struct RelayEvent {
    enum class Kind { MatchEnded, MemberLeft };
    Kind kind;
    std::uint64_t matchId;
    RelayToken token{};  // the member's, for MemberLeft
};

class MatchRegistry {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    MatchRegistry(const MatchmakerSettings& settings, ServiceLog& log);

    TimePoint Now() const;

    MatchmakerResult Create(const std::string& name, int size, bool advertise, const std::string& password,
                            const std::string& address, std::uint64_t& idOut, RelayToken& hostTokenOut);
    MatchmakerResult List(const MatchListQuery& query, std::vector<MatchSummary>& out);
    MatchmakerResult Join(std::uint64_t id, const std::string& password, const std::string& address,
                          RelayToken& tokenOut);
    MatchmakerResult Heartbeat(std::uint64_t id, const RelayToken& hostToken);
    MatchmakerResult Leave(std::uint64_t id, const RelayToken& token);
    MatchmakerResult Destroy(std::uint64_t id, const RelayToken& hostToken);

    // Relay side. VerifyHost: empty when `hostToken` is the live match's.
    std::optional<RelayRefusal> VerifyHost(std::uint64_t id, const RelayToken& hostToken);
    // Uses a join token at the relay (once); empty when admitted. `liveSessions` is how many
    // relay sessions the match has already: at its seats besides the host (or the relay's
    // per-match limit) the relay is full for it.
    std::optional<RelayRefusal> RedeemJoinToken(std::uint64_t id, const RelayToken& token, std::size_t liveSessions);
    // A relayed member whose session ended: its seat is given back.
    void ReleaseMember(std::uint64_t id, const RelayToken& token, const char* why);
    bool HasRelayEvents() const { return hasRelayEvents_.load(std::memory_order_acquire); }
    std::vector<RelayEvent> TakeRelayEvents();
    // Called (under the lock) whenever a relay event is queued.
    void SetRelayWake(std::function<void()> wake);

    // Drops matches whose host went quiet and frees seats of unused join tokens.
    void ExpireDue();
    std::size_t MatchCount();
    // Join tokens `address` holds that have not reached the relay yet.
    std::size_t UnusedJoinTokens(const std::string& address);
    // Password hashes computed so far (creations and guesses), for monitoring.
    std::uint64_t PasswordHashes() const { return hashes_.load(std::memory_order_relaxed); }

private:
    struct Member {
        RelayToken token;
        TimePoint issued;
        std::string joiner;  // the address that asked for the token
        bool admitted = false;
    };
    struct Match {
        std::uint64_t id = 0;
        std::uint64_t order = 0;
        std::string name;
        int size = 0;
        bool advertise = true;
        std::optional<PasswordHasher::Hash> password;
        RelayToken hostToken{};
        std::string creator;
        TimePoint lastHeartbeat{};
        std::vector<Member> members;
        // Join tokens that ran out unused, kept for one more lifetime so the relay can say so.
        std::vector<Member> expired;
        // Wrong passwords in a row, from anyone; at more than the free ones the door shuts
        // until `passwordDoorOpens`. Attempts being hashed count as neither wrong nor right:
        // `freeJudged` of the free ones, and at most one through each door.
        int passwordFailures = 0;
        int freeJudged = 0;
        bool doorJudging = false;
        TimePoint lastPasswordFailure{};
        TimePoint passwordDoorOpens{};
        // The second door, for addresses not in `failedAddresses`.
        bool newcomerJudging = false;
        TimePoint newcomerDoorOpens{};
        std::deque<std::string> failedAddresses;
        int Current() const { return 1 + static_cast<int>(members.size()); }
    };

    void ExpireLocked(TimePoint now);
    void EndLocked(std::map<std::uint64_t, Match>::iterator it, const std::string& why);
    Match* FindLocked(std::uint64_t id);
    void PushEventLocked(RelayEvent event);
    static std::vector<Member>::iterator FindMember(Match& match, const RelayToken& token);
    // Creation's limits (matches in all and from `address`); empty when one more fits.
    std::optional<MatchmakerResult> CreationRefusedLocked(const std::string& address);
    // A join token stops being unused (redeemed, expired, left or its match ended).
    void ForgetUnusedLocked(const Member& member);
    // Which way a password attempt came in, to be given back once it is judged.
    enum class Door { Free, Main, Newcomer };
    // Lets one password attempt for the match through a door, or refuses it while they are
    // shut or busy.
    std::optional<MatchmakerResult> TakeMatchAttemptLocked(Match& match, const std::string& address, TimePoint now,
                                                           Door& door);
    void JudgedMatchAttemptLocked(Match& match, const std::string& address, Door door, bool right, TimePoint now);
    // Room for one more join token from `address`: empty when there is (with `take`, an
    // unused token it replaces is dropped), else the refusal.
    std::optional<MatchmakerResult> SeatRefusedLocked(Match& match, const std::string& address, TimePoint now,
                                                      bool take);
    void DropUnusedLocked(Match& match, std::vector<Member>::iterator member);
    std::optional<MatchmakerResult> TakeHashSlotLocked(const std::string& address);
    void GiveHashSlotLocked(const std::string& address, bool hashed);

    MatchmakerSettings settings_;
    ServiceLog& log_;
    std::mutex mutex_;
    std::map<std::uint64_t, Match> matches_;                // by creation order
    std::unordered_map<std::uint64_t, std::uint64_t> byId_;  // id -> creation order
    std::uint64_t nextOrder_ = 1;
    AttemptLimiter attempts_;
    AttemptLimiter passwordCreates_;
    std::unordered_map<std::string, int> hashingByAddress_;
    std::unordered_map<std::string, std::size_t> unusedByAddress_;
    std::atomic<int> hashing_{0};
    std::atomic<std::uint64_t> hashes_{0};
    std::vector<RelayEvent> relayEvents_;
    std::atomic<bool> hasRelayEvents_{false};
    std::function<void()> relayWake_;
};
