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
    // A join token admits one endpoint at the relay within this time; until then it holds a
    // seat, so it is short (a client goes to the relay right after joining).
    std::chrono::milliseconds joinTokenLifetime{10000};
    // Join tokens one address may hold that have not reached the relay yet (all matches).
    // Cost behind carrier NAT: a fifth phone of the same public address joining within the
    // same few seconds is told 429 and tries again once a token is used (usually at once).
    std::size_t maxUnusedJoinTokensPerAddress = 4;
    // Unused join tokens one address may hold for one match: a further join from there takes
    // the place of its oldest unused one instead of reserving another seat. Cost behind
    // carrier NAT: two phones of one address joining the same match in the same instant:
    // the first one's token may be gone when it reaches the relay, and it has to join again.
    std::size_t maxUnusedJoinTokensPerAddressPerMatch = 1;
    // Unused join tokens one match holds at most, in percent of its seats besides the host
    // (rounded up, at least one): the other seats stay joinable by addresses holding no
    // token. At that many, or when the match is full, a join may take the place of an unused
    // token older than `joinTokenGrace` (a real client reaches the relay well within it).
    int maxUnusedJoinTokenPercent = 50;
    std::chrono::milliseconds joinTokenGrace{3000};

    std::size_t maxMatches = 1000;
    // Live matches created from one address. Cost behind carrier NAT: the ninth phone of one
    // public address to host at the same time is told 429 until one of the eight ends.
    std::size_t maxMatchesPerAddress = 8;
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
    // Wrong passwords per match, from any address: this many are free, then each further
    // one shuts the match's door for a delay that starts at `matchPasswordDelay` and doubles
    // up to `matchPasswordMaxDelay`. The count is forgotten after a right password or four
    // maximum delays without a wrong one. An attempt counts as wrong only once its hash
    // says so; while one is being judged no other passes the same door.
    int matchPasswordFreeFailures = 3;
    std::chrono::milliseconds matchPasswordDelay{1000};
    std::chrono::milliseconds matchPasswordMaxDelay{60000};
    // While the door is shut, addresses that have not guessed wrong for this match share a
    // second door that lets one attempt through per this interval: a guesser from one
    // address cannot keep a player with the right password out, and guessing from many
    // addresses stays at one guess per interval. Cost behind carrier NAT: a player whose
    // public address is the guesser's waits for the main door like the guesser.
    std::chrono::milliseconds matchPasswordNewcomerInterval{5000};
    // Addresses remembered per match as having guessed wrong (the oldest is forgotten).
    std::size_t matchPasswordFailedAddresses = 64;
    // PBKDF2-HMAC-SHA256 rounds for match passwords (about 40 ms each on a desktop core).
    int passwordIterations = 100000;
    // Password hashes computed at once (they run on the HTTP threads); more are answered 503.
    // The HTTP threads should outnumber it, or hashes can hold every thread.
    int maxConcurrentPasswordHashes = 2;
    // Hashes one address may have running at once: one address never holds all the slots.
    int maxPasswordHashesPerAddress = 1;
    // Creations with a password from one address: a burst, then one more per refill interval.
    int passwordCreateBurst = 4;
    std::chrono::milliseconds passwordCreateRefill{10000};

    // Relay: a session with no traffic either way for this long is closed.
    std::chrono::milliseconds relayIdleTimeout{20000};
    // A host registration not renewed for this long is forgotten (hosts renew every 5 s).
    std::chrono::milliseconds relayHostTimeout{30000};
    // A client admitted but not yet opened by its host waits this long.
    std::chrono::milliseconds relayAdmissionTimeout{10000};
    std::chrono::milliseconds relayNoticeInterval{250};
    std::size_t relayMaxSessions = 1024;
    // Cost behind carrier NAT: a ninth phone of one public address in relayed matches at
    // the same time is refused by the relay until one of the eight sessions ends.
    std::size_t relayMaxSessionsPerAddress = 8;
    // Per match the relay also never holds more sessions than the match has seats besides its host.
    std::size_t relayMaxSessionsPerMatch = 255;

    // HTTP I/O threads (event-driven: they wait on no connection).
    int httpThreads = 4;
    std::size_t httpMaxConnections = 8192;
    std::size_t httpMaxConnectionsPerAddress = 32;
    // The whole of a request (TLS handshake, header and body) must arrive within this time;
    // a kept-alive connection may wait `httpIdleTimeout` for its next request.
    std::chrono::milliseconds httpRequestTimeout{5000};
    std::chrono::milliseconds httpIdleTimeout{5000};
    int httpMaxRequestsPerConnection = 100;
    std::size_t httpMaxHeaderBytes = 8192;

    MatchmakerClock clock;  // empty: std::chrono::steady_clock
};
