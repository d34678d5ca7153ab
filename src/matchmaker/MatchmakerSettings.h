#pragma once
// Settings of the matchmaking and relay service, with the defaults of the standalone program.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// The service's time source; tests pass a manual clock so expiry rules run without sleeping.
using MatchmakerClock = std::function<std::chrono::steady_clock::time_point()>;

struct MatchmakerSettings {
    // Where to listen. Port 0 lets the system choose (read the port back from the service).
    std::string bindAddress = "127.0.0.1";
    int httpPort = 8080;
    int relayPort = 7778;
    // Both set: HTTPS with this certificate chain and private key (PEM files).
    std::string certFile;
    std::string keyFile;
    // The host name joiners are told to reach the relay at; empty: the name each join request
    // was addressed to (its Host header).
    std::string relayPublicHost;

    // A match whose host sends no heartbeat for this long is dropped.
    std::chrono::milliseconds heartbeatTimeout{15000};
    // A join token admits one endpoint at the relay within this time.
    std::chrono::milliseconds joinTokenLifetime{30000};

    std::size_t maxMatches = 1000;
    // Live matches created from one address (carrier NAT puts many phones behind one address).
    std::size_t maxMatchesPerAddress = 32;
    std::size_t maxNameLength = 64;
    std::size_t maxPasswordLength = 128;
    int maxMatchSize = 256;
    int defaultPageSize = 50;
    int maxPageSize = 100;
    std::size_t maxBodyBytes = 4096;

    // Wrong-password attempts per address: a burst, then one more per refill interval.
    int passwordAttemptBurst = 5;
    std::chrono::milliseconds passwordAttemptRefill{12000};
    std::size_t maxTrackedAddresses = 10000;
    // PBKDF2-HMAC-SHA256 rounds for match passwords (about 40 ms each on a desktop core).
    int passwordIterations = 100000;

    // Relay: a session with no traffic either way for this long is closed.
    std::chrono::milliseconds relayIdleTimeout{20000};
    // A host registration not renewed for this long is forgotten (hosts renew every 5 s).
    std::chrono::milliseconds relayHostTimeout{30000};
    // A client admitted but not yet opened by its host waits this long.
    std::chrono::milliseconds relayAdmissionTimeout{10000};
    std::chrono::milliseconds relayNoticeInterval{250};
    std::size_t relayMaxSessions = 1024;
    std::size_t relayMaxSessionsPerAddress = 16;

    // HTTP worker threads.
    int httpThreads = 8;

    MatchmakerClock clock;  // empty: std::chrono::steady_clock
};
