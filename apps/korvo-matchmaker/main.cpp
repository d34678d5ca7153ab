// korvo-matchmaker: the matchmaking and relay service on its own.
//   korvo-matchmaker --port 8080 --relay-port 7778 [--bind ADDR] [--cert FILE --key FILE]
//                    [--heartbeat-timeout S] [--relay-host NAME] [--log-level L] [--save-dir DIR]

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "matchmaker/MatchmakerService.h"
#include "platform/log/Log.h"

namespace {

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
    "  --help                  this text\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "korvo-matchmaker: %s (see --help)\n", message.c_str());
    return 2;
}

bool TakesValue(std::string_view flag) {
    for (const char* known : {"--port", "--relay-port", "--bind", "--cert", "--key", "--relay-host",
                              "--heartbeat-timeout", "--log-level", "--save-dir"})
        if (flag == known) return true;
    return false;
}

bool ParseInt(std::string_view text, int low, int high, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseSeconds(std::string_view text, double low, double high, double& out) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    MatchmakerSettings settings;
    settings.bindAddress = "0.0.0.0";
    LogLevel level = LogLevel::Info;
    std::string saveDir;

    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!TakesValue(flag)) return UsageError("unknown flag " + std::string(flag));
        if (i + 1 >= argc) return UsageError("missing value for " + std::string(flag));
        const std::string_view value = argv[++i];
        if (flag == "--port") {
            if (!ParseInt(value, 0, 65535, settings.httpPort)) return UsageError("bad port \"" + std::string(value) + "\"");
        } else if (flag == "--relay-port") {
            if (!ParseInt(value, 0, 65535, settings.relayPort))
                return UsageError("bad relay port \"" + std::string(value) + "\"");
        } else if (flag == "--bind") {
            settings.bindAddress = value;
        } else if (flag == "--cert") {
            settings.certFile = value;
        } else if (flag == "--key") {
            settings.keyFile = value;
        } else if (flag == "--relay-host") {
            settings.relayPublicHost = value;
        } else if (flag == "--heartbeat-timeout") {
            double seconds = 0;
            if (!ParseSeconds(value, 1, 3600, seconds))
                return UsageError("bad heartbeat timeout \"" + std::string(value) + "\" (1 to 3600 seconds)");
            settings.heartbeatTimeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        } else if (flag == "--log-level") {
            if (!Log::ParseLevel(value, level)) return UsageError("bad log level \"" + std::string(value) + "\"");
        } else if (flag == "--save-dir") {
            if (value.empty()) return UsageError("empty --save-dir");
            saveDir = value;
        }
    }
    if (settings.certFile.empty() != settings.keyFile.empty())
        return UsageError("--cert and --key go together");
    Log::SetLevel(level);
    if (!saveDir.empty()) Log::Info("korvo-matchmaker: matches are kept in memory; nothing is saved in " + saveDir);

    // The signals are taken synchronously by this thread; every thread started after this
    // inherits the mask, so none of them is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    MatchmakerService service(settings);
    if (!service.Start()) {
        service.Poll();
        Log::Error("korvo-matchmaker: could not start");
        return 1;
    }
    Log::Info("korvo-matchmaker listening on " + std::string(service.UsesTls() ? "https" : "http") + "://" +
              settings.bindAddress + ":" + std::to_string(service.HttpPort()) + ", relay on udp " +
              settings.bindAddress + ":" + std::to_string(service.RelayPort()));

    for (;;) {
        timespec wait{0, 100 * 1000 * 1000};
        const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
        service.Poll();
        if (sig == SIGINT || sig == SIGTERM) {
            Log::Info(std::string("korvo-matchmaker: ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
            break;
        }
    }
    service.Stop();
    service.Poll();
    return 0;
}
