// korvo-matchmaker: the matchmaking and relay service on its own.
//   korvo-matchmaker --port 8080 --relay-port 7778 [--bind ADDR] [--cert FILE --key FILE]
//                    [--heartbeat-timeout S] [--relay-host NAME] [--log-level L] [--save-dir DIR] [limits...]

#include <signal.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "matchmaker/MatchmakerService.h"
#include "platform/log/Log.h"

namespace {

// Turns the command line into a MatchmakerSettings and runs one MatchmakerService on it until
// SIGINT or SIGTERM. Flags() builds a table whose rows point into the settings, main finds the row
// for each argument, and Apply() parses the value and writes it through that pointer. Rules that
// involve two flags are checked once all arguments are read. The descriptor limit and the signal
// mask are then set before the service exists, and main polls the service from its own thread
// until a signal ends the loop. This usage text is written by hand, so a new flag or changed
// default must be edited here too.
constexpr const char* kUsage =
    "usage: korvo-matchmaker [options]\n"
    "  --port N                HTTP(S) port (default 8080; 0: any free port)\n"
    "  --relay-port N          UDP relay port (default 7778; 0: any free port)\n"
    "  --bind ADDR             IPv4 address to listen on (default 0.0.0.0)\n"
    "  --cert FILE --key FILE  serve HTTPS with this PEM certificate chain and key\n"
    "  --heartbeat-timeout S   drop a match whose host is silent this many seconds (default 15)\n"
    "  --relay-host NAME       host name joiners are told for the relay (default: the name they asked)\n"
    "  --log-level L           silent, error, warning, info or debug (default info)\n"
    "  --save-dir DIR          accepted as by every program; the matchmaker keeps its matches in memory\n"
    "  --help                  this text\n"
    "limits (defaults in brackets):\n"
    "  --http-threads N                  HTTP I/O threads [4]\n"
    "  --max-connections N               open HTTP connections in all [8192]\n"
    "  --max-connections-per-address N   open HTTP connections from one address [32]\n"
    "  --request-timeout S               time for a whole request, header and body [5]\n"
    "  --idle-timeout S                  time a kept-alive connection waits for its next request [5]\n"
    "  --max-requests-per-connection N   requests served on one connection [100]\n"
    "  --max-matches N                   live matches [1000]\n"
    "  --max-matches-per-address N       live matches created from one address [8]\n"
    "  --join-token-lifetime S           time a join token holds its seat before the relay [10]\n"
    "  --max-unused-joins-per-address N  join tokens one address holds before the relay [4]\n"
    "  --max-unused-joins-per-match-and-address N  of them for one match (more replace it) [1]\n"
    "  --max-unused-joins-percent N      seats of a match unused join tokens may hold [50]\n"
    "  --join-token-grace S              time before an unused token may make way for a join [3]\n"
    "  --password-attempts N             wrong passwords per address in a burst [5]\n"
    "  --password-attempt-refill S       time for one more attempt per address [12]\n"
    "  --match-password-free-failures N  wrong passwords per match before it delays [3]\n"
    "  --match-password-delay S          first delay, doubling with each further failure [1]\n"
    "  --match-password-max-delay S      longest delay [60]\n"
    "  --match-password-newcomer-interval S  while delayed, one attempt per this from an address\n"
    "                                    that never guessed wrong for the match [5]\n"
    "  --max-password-hashes N           password hashes computed at once [2]\n"
    "  --max-password-hashes-per-address N  of them for one address [1]\n"
    "  --private-creations N             matches with a password one address creates in a burst [4]\n"
    "  --private-creation-refill S       time for one more such creation [10]\n"
    "  --relay-max-sessions N            relay sessions in all [1024]\n"
    "  --relay-max-sessions-per-address N  relay sessions of one client address [8]\n"
    "  --relay-max-sessions-per-match N  relay sessions of one match, besides its size [255]\n";

// Hands back the exit code 2, so main can report and leave in one return statement.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "korvo-matchmaker: %s (see --help)\n", message.c_str());
    return 2;
}

// Accepts only a whole decimal number within low and high, both included. "80x" fails because
// parsing stops before the end of the text, and a leading space or plus sign fails as well. On
// failure `out` keeps its value.
bool ParseInt(std::string_view text, long long low, long long high, long long& out) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for long long sets `ec`; one that merely breaks the range, such as 70000
    // against 0 to 65535, is caught by the last two tests.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Same contract as ParseInt, with fractions allowed: "0.5" and "1e2" are both numbers here.
bool ParseSeconds(std::string_view text, double low, double high, double& out) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range test is written as a negated "inside" because from_chars also reads "nan". Every
    // comparison with NaN is false, so this form refuses it, while "value < low || value > high"
    // would let it through.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

// A flag with a value: where the value goes and what it may be.
struct Flag {
    // Compared with the whole argument, dashes included.
    const char* name;
    // The pointer type picks the parser in Apply: text is stored as it is, int and size_t take
    // whole numbers, milliseconds take seconds with a fraction. The target is not owned and must
    // outlive the table.
    std::variant<std::string*, int*, std::size_t*, std::chrono::milliseconds*> target;
    // Both bounds are inclusive and are in seconds for a duration. For whole-number flags they are
    // cast to long long, so a fraction in the table would be cut off. Text flags leave them at 0
    // and they are not looked at.
    double low = 0;
    double high = 0;
    // The noun in the "bad ..." message; text flags need none, since storing text cannot fail.
    const char* what = "";
};

// The rows hold addresses of members of `s`, so `s` must neither move nor die while the table is
// in use. --log-level and --save-dir have no row because they do not land in the settings; main
// handles them itself.
std::vector<Flag> Flags(MatchmakerSettings& s) {
    return {
        {"--port", &s.httpPort, 0, 65535, "port"},
        {"--relay-port", &s.relayPort, 0, 65535, "relay port"},
        {"--bind", &s.bindAddress},
        {"--cert", &s.certFile},
        {"--key", &s.keyFile},
        {"--relay-host", &s.relayPublicHost},
        {"--heartbeat-timeout", &s.heartbeatTimeout, 1, 3600, "heartbeat timeout"},
        {"--http-threads", &s.httpThreads, 1, 64, "thread count"},
        {"--max-connections", &s.httpMaxConnections, 1, 1000000, "connection limit"},
        {"--max-connections-per-address", &s.httpMaxConnectionsPerAddress, 1, 1000000, "connection limit"},
        {"--request-timeout", &s.httpRequestTimeout, 0.1, 600, "request timeout"},
        {"--idle-timeout", &s.httpIdleTimeout, 0.1, 600, "idle timeout"},
        {"--max-requests-per-connection", &s.httpMaxRequestsPerConnection, 1, 1000000, "request limit"},
        {"--max-matches", &s.maxMatches, 1, 1000000, "match limit"},
        {"--max-matches-per-address", &s.maxMatchesPerAddress, 1, 1000000, "match limit"},
        {"--join-token-lifetime", &s.joinTokenLifetime, 1, 600, "join token lifetime"},
        {"--max-unused-joins-per-address", &s.maxUnusedJoinTokensPerAddress, 1, 1000000, "join limit"},
        {"--max-unused-joins-per-match-and-address", &s.maxUnusedJoinTokensPerAddressPerMatch, 1, 1000000, "join limit"},
        {"--max-unused-joins-percent", &s.maxUnusedJoinTokenPercent, 1, 100, "percentage"},
        {"--join-token-grace", &s.joinTokenGrace, 0, 600, "grace time"},
        {"--password-attempts", &s.passwordAttemptBurst, 1, 1000000, "attempt count"},
        {"--password-attempt-refill", &s.passwordAttemptRefill, 0.1, 3600, "refill time"},
        {"--match-password-free-failures", &s.matchPasswordFreeFailures, 0, 1000000, "failure count"},
        {"--match-password-delay", &s.matchPasswordDelay, 0.001, 3600, "delay"},
        {"--match-password-max-delay", &s.matchPasswordMaxDelay, 0.001, 86400, "delay"},
        {"--match-password-newcomer-interval", &s.matchPasswordNewcomerInterval, 0.001, 86400, "interval"},
        {"--max-password-hashes", &s.maxConcurrentPasswordHashes, 1, 64, "hash limit"},
        {"--max-password-hashes-per-address", &s.maxPasswordHashesPerAddress, 1, 64, "hash limit"},
        {"--private-creations", &s.passwordCreateBurst, 1, 1000000, "creation count"},
        {"--private-creation-refill", &s.passwordCreateRefill, 0.1, 3600, "refill time"},
        {"--relay-max-sessions", &s.relayMaxSessions, 1, 1000000, "session limit"},
        {"--relay-max-sessions-per-address", &s.relayMaxSessionsPerAddress, 1, 1000000, "session limit"},
        {"--relay-max-sessions-per-match", &s.relayMaxSessionsPerMatch, 1, 1000000, "session limit"},
    };
}

// Prints a bound without trailing zeros: 0.1 gives "0.1" where std::to_string would give
// "0.100000". %g keeps six digits, enough for the largest duration bound, 86400.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Stores `value` for `flag`; an error text when it does not fit.
std::string Apply(const Flag& flag, std::string_view value) {
    // Built up front because both failing paths extend it with their range. "--port 99999" ends up
    // as: bad port "99999" (0 to 65535).
    const std::string bad = std::string("bad ") + flag.what + " \"" + std::string(value) + "\"";
    // Text is not checked, and an empty value is stored too, which for --cert or --key is the same
    // as not giving the flag.
    if (auto* text = std::get_if<std::string*>(&flag.target)) {
        **text = value;
        return {};
    }
    // Seconds become whole milliseconds with the rest cut off: 1.5 is stored as 1500 ms and 0.0015
    // as 1 ms.
    if (auto* duration = std::get_if<std::chrono::milliseconds*>(&flag.target)) {
        double seconds = 0;
        if (!ParseSeconds(value, flag.low, flag.high, seconds))
            return bad + " (" + Number(flag.low) + " to " + Number(flag.high) + " seconds)";
        **duration = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        return {};
    }
    long long number = 0;
    if (!ParseInt(value, static_cast<long long>(flag.low), static_cast<long long>(flag.high), number))
        return bad + " (" + std::to_string(static_cast<long long>(flag.low)) + " to " +
               std::to_string(static_cast<long long>(flag.high)) + ")";
    // Only the int and size_t alternatives are left here, and just one of these two lines stores.
    // The casts lose nothing, because the bounds in the table run from 0 to 1000000 at most.
    if (auto* i = std::get_if<int*>(&flag.target)) **i = static_cast<int>(number);
    if (auto* z = std::get_if<std::size_t*>(&flag.target)) **z = static_cast<std::size_t>(number);
    return {};
}

// Every connection is a descriptor: take all the process may have.
void RaiseDescriptorLimit() {
    // Lifts the soft limit to the hard one, which a process may do without privileges. A failure
    // is not reported here; WarnAboutLimits reads the limit again and judges what is really in
    // force.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Descriptors besides connections: listening sockets, the relay, logs, libraries.
constexpr rlim_t kSpareDescriptors = 64;

// Settings that work but fail under load, said once at start.
void WarnAboutLimits(const MatchmakerSettings& s) {
    rlimit limit{};
    // With 8192 connections the service wants 8192 + 64 = 8256 descriptors, so a limit of 4096
    // warns and an unlimited one does not. It is only a warning: the start goes on.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(s.httpMaxConnections) + kSpareDescriptors)
        Log::Warning("korvo-matchmaker: the open-file limit (" + std::to_string(limit.rlim_cur) +
                     ") is below --max-connections (" + std::to_string(s.httpMaxConnections) +
                     ") and what the service needs besides; connections will fail before that limit "
                     "(raise it with ulimit -n or LimitNOFILE)");
    // Equal counts warn too: with 2 threads and 2 hashes, two hashes at once leave no thread to
    // answer requests.
    if (s.httpThreads <= s.maxConcurrentPasswordHashes)
        Log::Warning("korvo-matchmaker: --http-threads (" + std::to_string(s.httpThreads) +
                     ") is not above --max-password-hashes (" + std::to_string(s.maxConcurrentPasswordHashes) +
                     "): password hashes run on the HTTP threads and can hold all of them");
}

}  // namespace

// Exits with 0 after --help or a stop signal, 1 when the service cannot start and 2 when the
// command line is refused.
int main(int argc, char** argv) {
    MatchmakerSettings settings;
    // Set before the flags are read, so that --bind overrides it.
    settings.bindAddress = "0.0.0.0";
    LogLevel level = LogLevel::Info;
    std::string saveDir;

    // Built once; writing through the rows changes `settings` directly.
    const std::vector<Flag> flags = Flags(settings);
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Arguments are handled in order, so "--port x --help" reports the bad port and never
        // prints the help.
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool isLogLevel = name == "--log-level";
        const bool isSaveDir = name == "--save-dir";
        // Stays null for --log-level and --save-dir. Both of their branches below end in a return
        // or continue, so Apply gets a row that exists.
        const Flag* flag = nullptr;
        for (const Flag& f : flags)
            if (name == f.name) flag = &f;
        if (!flag && !isLogLevel && !isSaveDir) return UsageError("unknown flag " + std::string(name));
        if (i + 1 >= argc) return UsageError("missing value for " + std::string(name));
        // The next argument is the value whatever it looks like: "--bind --help" sets the address
        // to "--help". A flag given twice keeps its last value.
        const std::string_view value = argv[++i];
        if (isSaveDir) {
            // With an empty value refused, a non-empty saveDir later means that the flag was
            // given.
            if (value.empty()) return UsageError("empty --save-dir");
            saveDir = value;
            continue;
        }
        if (isLogLevel) {
            if (!Log::ParseLevel(value, level)) return UsageError("bad log level \"" + std::string(value) + "\"");
            continue;
        }
        if (const std::string error = Apply(*flag, value); !error.empty()) return UsageError(error);
    }
    // True when exactly one of the two is set. It has to wait for the end of the loop, as the
    // flags may come in either order.
    if (settings.certFile.empty() != settings.keyFile.empty())
        return UsageError("--cert and --key go together");
    // Also measured against defaults: with the longest delay left at 60 s, "--match-password-delay
    // 120" alone is refused. Equal values pass.
    if (settings.matchPasswordMaxDelay < settings.matchPasswordDelay)
        return UsageError("--match-password-max-delay is shorter than --match-password-delay");
    Log::SetLevel(level);
    if (!saveDir.empty()) Log::Info("korvo-matchmaker: matches are kept in memory; nothing is saved in " + saveDir);
    // Has to come before the warning, which should judge the raised limit, and before the service
    // opens its sockets.
    RaiseDescriptorLimit();
    WarnAboutLimits(settings);

    // The signals are taken synchronously by this thread; every thread started after this
    // inherits the mask, so none of them is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must precede the service. A blocked signal stays pending until sigtimedwait takes it,
    // whereas an unblocked SIGTERM would end the process by its default action without reaching
    // Stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed would otherwise kill the process; with the
    // signal ignored the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);

    MatchmakerService service(settings);
    if (!service.Start()) {
        // Polled here as well, because the loop that normally does it is not reached.
        service.Poll();
        Log::Error("korvo-matchmaker: could not start");
        return 1;
    }
    // The ports are asked of the service, not read from the settings, since port 0 lets the system
    // choose.
    Log::Info("korvo-matchmaker listening on " + std::string(service.UsesTls() ? "https" : "http") + "://" +
              settings.bindAddress + ":" + std::to_string(service.HttpPort()) + ", relay on udp " +
              settings.bindAddress + ":" + std::to_string(service.RelayPort()));

    for (;;) {
        // 100 ms in nanoseconds, so Poll runs about ten times a second when no signal arrives. The
        // nanosecond field must stay below one second.
        timespec wait{0, 100 * 1000 * 1000};
        // Returns the signal's number, or -1 on timeout or interruption, which simply starts
        // another turn. A stop signal ends the wait early.
        const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
        service.Poll();
        if (sig == SIGINT || sig == SIGTERM) {
            Log::Info(std::string("korvo-matchmaker: ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
            break;
        }
    }
    service.Stop();
    // One last poll after Stop(), since the loop is over and nothing else would make it.
    service.Poll();
    return 0;
}
