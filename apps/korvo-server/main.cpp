// korvo-server: the dedicated server. Loads the boot scene, then its DedicatedManager opens a
// lobby, starts a match once enough players are in, waits for its end, disconnects and opens
// a new lobby, until SIGINT or SIGTERM. Links no window, GL or audio library.
//
// Every setting is a flag and a key of the --config file (flags override the file); see
// --help. The password comes from --password, --password-file or KORVO_SERVER_PASSWORD and is
// never logged.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "net/DedicatedManager.h"
#include "net/GameNetwork.h"
#include "net/StateDigest.h"
#include "platform/app/CommandLine.h"
#include "platform/app/Program.h"
#include "platform/log/Log.h"
#include "platform/log/SpdlogSink.h"
#include "platform/net/NetSettings.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {

// Gathers the server's settings, checks how they fit together and sets up the world that hosts the
// matches. Define() ties each flag to a field here, with the defaults below standing for whatever
// is not given, and ResolvePassword() fills in the password afterwards. main then installs the log
// sink, runs the common start-up, loads the first scene and copies the options into its
// GameNetwork and into a new DedicatedManager. That manager sits on an inactive object until all
// its fields are set; once it is switched on, Program::RunLoop drives everything until the stop.
struct ServerOptions {
    std::string data;  // empty: found beside the program (Program::FindDataDirectory)
    std::string saveDir;
    std::string logLevel = "info";
    std::string language;
    std::string scene = "boot";
    std::string level = "island";
    std::string mode = "battle-royale";
    std::string matchRules;
    // -1 means "not given" and leaves the limit to the rules, while 0 means "no limit". The flag's
    // range starts at 0, so a user cannot enter the marker. timeLimit works the same way.
    int scoreLimit = -1;
    float timeLimit = -1.0f;
    std::string name = "Korvo BG dedicated server";
    std::string password;
    std::string passwordFile;
    int minPlayers = 1;
    int bots = 1;
    int maxPlayers = 100;
    int port = 7777;
    std::string bind;
    int maxConnectionsPerAddress = 2;
    // Transport limits against floods and stalled peers (NetSettings has the reasons).
    int spareHandshakePeers = NetSettings{}.spareHandshakePeers;
    // Kept as int for parsing and cast back to unsigned in main. The default is read from
    // NetSettings, so it follows any change there.
    int identifyTimeoutMs = static_cast<int>(NetSettings{}.identifyTimeoutMs);
    float readyTimeout = 20.0f;
    int receiveBudgetUs = static_cast<int>(NetSettings{}.receiveBudgetUs);
    int receiveBufferBytes = NetSettings{}.receiveBufferBytes;
    bool online = false;
    std::string matchmaker;
    float restartTime = 5.0f;
    float disconnectTime = 5.0f;
    std::string logFile;
    // In MiB; main multiplies it up to bytes for the sink.
    int logFileMegabytes = 10;
    int logFiles = 3;
    // In seconds; at 0 no StateDigest component is created at all.
    float digestInterval = 0.0f;
};

// The options keep references to the fields of `o`, which must therefore outlive the parse.
// capture_default_str() copies a field's present value into the help text, so this has to run on a
// freshly built ServerOptions.
void Define(CLI::App& app, ServerOptions& o) {
    // The empty second argument means there is no default settings file: one is read only when
    // --config names it.
    app.set_config("--config", "", "read settings from FILE (key = value lines; flags given here win)");
    app.set_version_flag("--version", std::string("korvo-server ") + Korvo::Version());
    app.add_option("--data", o.data, "folder of the game's data (default: data/ beside the program or in its install prefix)");
    app.add_option("--save-dir", o.saveDir, "folder of the save store (else KORVO_SAVE_DIR, else the user's data folder)");
    app.add_option("--log-level", o.logLevel, "silent, error, warning, info or debug")
        ->check(CLI::IsMember({"silent", "error", "warning", "info", "debug"}))
        ->capture_default_str();
    app.add_option("--language", o.language, "language of the texts instead of the system's");
    app.add_option("--scene", o.scene, "first scene to load")->capture_default_str();
    app.add_option("--level", o.level, "level to host, by scene name (island, arena, ...)")->capture_default_str();
    app.add_option("--mode", o.mode, "battle-royale, death-match or sandbox (rules of that mode on the level)")
        ->check(CLI::IsMember({"battle-royale", "death-match", "sandbox"}))
        ->capture_default_str();
    app.add_option("--match-rules", o.matchRules, "match-rules template instead of the level's (e.g. a short test zone)");
    // Shows no captured default, because that would print the marker -1; the help text says in
    // words where the default comes from. The same goes for --time-limit.
    app.add_option("--score-limit", o.scoreLimit, "death match: points a team needs to win (0: none; default: the rules')")
        ->check(CLI::Range(0, 100000));
    app.add_option("--time-limit", o.timeLimit,
                   "death match: seconds of play before the team ahead wins, a draw on equal points (0: none; default: "
                   "the rules')")
        ->check(CLI::Range(0.0f, 86400.0f));
    app.add_option("--name", o.name, "server name announced to the matchmaker")->capture_default_str();
    app.add_option("--password", o.password, "match password (also KORVO_SERVER_PASSWORD or --password-file)");
    app.add_option("--password-file", o.passwordFile, "read the match password from the first line of FILE");
    app.add_option("--min-players", o.minPlayers, "players in the lobby before a match starts (0: bots alone)")
        ->check(CLI::Range(0, 1000))
        ->capture_default_str();
    app.add_option("--bots", o.bots, "artificial opponents per match")->check(CLI::Range(0, 1000))->capture_default_str();
    app.add_option("--max-players", o.maxPlayers, "most players connected at once")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    // Port 0, which would let the system choose, is refused; main logs this number as the port in
    // use.
    app.add_option("--port", o.port, "UDP port to host on")->check(CLI::Range(1, 65535))->capture_default_str();
    app.add_option("--bind", o.bind, "local IPv4 address to listen on (default: every address)")
        ->check(CLI::ValidIPV4);
    app.add_option("--max-connections-per-address", o.maxConnectionsPerAddress,
                   "most connections from one IP address (raise it behind a relay)")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("--spare-handshake-peers", o.spareHandshakePeers,
                   "peers kept beyond --max-players for handshakes and connections not yet identified; when all are "
                   "taken a new connect replaces the oldest")
        ->check(CLI::Range(0, 4000))
        ->capture_default_str();
    app.add_option("--identify-timeout-ms", o.identifyTimeoutMs,
                   "milliseconds a connection has to send its first message (the protocol greeting)")
        ->check(CLI::Range(100, 600000))
        ->capture_default_str();
    app.add_option("--ready-timeout", o.readyTimeout,
                   "seconds a player has to load the server's scene after joining or a scene change")
        ->check(CLI::Range(1.0f, 3600.0f))
        ->capture_default_str();
    app.add_option("--receive-budget-us", o.receiveBudgetUs,
                   "microseconds a frame may spend reading datagrams (the rest waits for the next frame)")
        ->check(CLI::Range(100, 1000000))
        ->capture_default_str();
    // The upper bound 1 << 30 is 1 GiB and still fits an int.
    app.add_option("--receive-buffer-bytes", o.receiveBufferBytes,
                   "UDP receive buffer asked of the system for bursts (capped by net.core.rmem_max)")
        ->check(CLI::Range(65536, 1 << 30))
        ->capture_default_str();
    auto* online = app.add_flag("--online", o.online, "register each lobby with the matchmaker (needs --matchmaker)");
    app.add_flag("--lan,!--no-online", o.online, "local network only (the default)")->excludes(online);
    app.add_option("--matchmaker", o.matchmaker, "matchmaker service URL, http://HOST:PORT");
    app.add_option("--restart-time", o.restartTime, "seconds after a stop before the next lobby")
        ->check(CLI::Range(0.0f, 3600.0f))
        ->capture_default_str();
    app.add_option("--disconnect-time", o.disconnectTime, "seconds after a match's end before everybody is disconnected")
        ->check(CLI::Range(0.0f, 3600.0f))
        ->capture_default_str();
    app.add_option("--log-file", o.logFile, "also write the log to FILE, rotated by size");
    app.add_option("--log-file-size", o.logFileMegabytes, "MiB per log file before it rotates")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    app.add_option("--log-files", o.logFiles, "rotated log files kept")->check(CLI::Range(1, 100))->capture_default_str();
    app.add_option("--digest-interval", o.digestInterval,
                   "write a digest of the replicated state to the log every SECONDS (0: never; soak tests)")
        ->check(CLI::Range(0.0f, 3600.0f))
        ->capture_default_str();
}

// The password from the flag, else the file, else the environment; false when the file
// cannot be read.
bool ResolvePassword(ServerOptions& o, std::string& error) {
    // A password from the flag or the --config file ends the search, and neither the password file
    // nor the environment is looked at.
    if (!o.password.empty()) return true;
    if (!o.passwordFile.empty()) {
        // Once the file opens it settles the matter: even with an empty first line the environment
        // is not consulted.
        std::ifstream in(o.passwordFile);
        if (!in) {
            error = "--password-file: cannot read " + o.passwordFile;
            return false;
        }
        // getline drops the newline, and the loop after it drops trailing carriage returns and
        // spaces, so a file with Windows line ends gives the same password. "secret \r" becomes
        // "secret"; leading spaces are kept.
        std::getline(in, o.password);
        while (!o.password.empty() && (o.password.back() == '\r' || o.password.back() == ' ')) o.password.pop_back();
        return true;
    }
    // getenv returns null for an unset variable, and a std::string must not be assigned null.
    if (const char* env = std::getenv("KORVO_SERVER_PASSWORD")) o.password = env;
    return true;
}

// The match is exact, case included, and the first preset of that name wins. An index is needed
// because DedicatedManager picks its level by position in this list; -1 tells main that there is
// none.
int LevelIndex(const LevelManager& levels, const std::string& sceneName) {
    for (size_t i = 0; i < levels.LevelPresets.size(); ++i)
        if (levels.LevelPresets[i].SceneName == sceneName) return static_cast<int>(i);
    return -1;
}

// The rules template of a mode other than the level's own.
std::string ModeRules(const std::string& mode) {
    // "battle-royale" matches neither line and gets the empty string, on which main leaves the
    // manager's MatchRules alone.
    if (mode == "death-match") return "match/DeathMatch";
    if (mode == "sandbox") return "match/Sandbox";
    return {};
}

}  // namespace

// Exits with 0 after a normal stop, --help or --version, 2 when the command line is refused, and 1
// when a file, the start-up, the scene, the level or the rules template fails.
int main(int argc, char** argv) {
    ServerOptions options;
    CLI::App app("Korvo dedicated server: hosts matches headless, lobby to match to lobby.", "korvo-server");
    Define(app, options);
    // The order of the handlers matters: CLI11 derives the help, version and file cases from
    // ParseError, so a ParseError handler placed first would swallow them and turn --help into
    // exit code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Prints the help text and returns 0, since CLI11 counts a call for help as success.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::FileError& e) {
        Program::Fatal("korvo-server", e.what());  // a --config file that cannot be read
        return 1;
    } catch (const CLI::ParseError& e) {
        // Called for its message only; CLI11's own exit code is replaced by 2.
        app.exit(e);
        return 2;
    }
    std::string error;
    if (!ResolvePassword(options, error)) {
        Program::Fatal("korvo-server", error);
        return 1;
    }
    if (options.online && options.matchmaker.empty()) {
        std::fprintf(stderr, "--online needs --matchmaker URL\n");
        return 2;
    }
    // The default is -1, so even a limit of 0 counts as given: "--score-limit 0 --mode sandbox" is
    // refused below.
    const bool limitsGiven = options.scoreLimit >= 0 || options.timeLimit >= 0.0f;
    if (limitsGiven && options.mode != "death-match") {
        std::fprintf(stderr, "--score-limit and --time-limit belong to --mode death-match only\n");
        return 2;
    }
    // Both must be given as 0 to be refused. With "--score-limit 0" alone the time limit is still
    // -1, the rules keep theirs, and the match can end.
    if (options.scoreLimit == 0 && options.timeLimit == 0.0f) {
        std::fprintf(stderr, "--score-limit 0 with --time-limit 0: a death match with neither limit never ends\n");
        return 2;
    }

    // Done before the common start-up so that its messages reach the log file as well. A log file
    // that cannot be opened is reported but does not stop the server. The default 10 MiB is passed
    // as 10485760 bytes.
    if (!SpdlogSink::Install(options.logFile, static_cast<std::size_t>(options.logFileMegabytes) * 1024 * 1024,
                             static_cast<std::size_t>(options.logFiles), error))
        Log::Error("korvo-server: cannot open the log file " + options.logFile + ": " + error);

    // The common start-up (data folder, save store, language, log level) reads its own flags.
    CommandLine common("korvo-server", "");
    // The common start-up takes a CommandLine of its own, so the values CLI11 has already parsed
    // are written out again as arguments for it.
    Program::AddCommonFlags(common);
    // The log level has a default and is handed on each time. The folders and the language are
    // handed on only when set, so that the start-up's own search applies otherwise.
    std::vector<std::string> commonArgs = {"--log-level", options.logLevel};
    if (!options.data.empty()) commonArgs.insert(commonArgs.end(), {"--data", options.data});
    if (!options.saveDir.empty()) commonArgs.insert(commonArgs.end(), {"--save-dir", options.saveDir});
    if (!options.language.empty()) commonArgs.insert(commonArgs.end(), {"--language", options.language});
    // A server without its save store would lose the players' progress: that is fatal.
    if (!common.Parse(commonArgs) || !Program::Start(common, "korvo-server", true)) return 1;
    Program::InstallSignalHandlers();

    // Declared before the world, which holds a pointer to it; locals are destroyed in reverse
    // order, so the clock outlasts the world.
    RealClock clock;
    World world(&clock);
    // Made current before any scene loads; Korvo::levelManager() below is given no world to look
    // in.
    world.MakeCurrent();
    if (!world.LoadScene(options.scene)) {
        Program::Fatal("korvo-server", "the scene \"" + options.scene + "\" cannot be loaded (see the error above)");
        // From here on there is a world to take down, so each early return below calls Shutdown
        // first.
        Program::Shutdown(world);
        return 1;
    }

    // Both objects come from the loaded scene, so another --scene may well lack them.
    GameNetwork* network = world.FindObjectOfType<GameNetwork>();
    LevelManager* levels = Korvo::levelManager().Get();
    if (!network || !levels) {
        Log::Error("korvo-server: the scene \"" + options.scene + "\" has no GameNetwork or LevelManager");
        Program::Shutdown(world);
        return 1;
    }
    // Can only be looked up now, because the list of levels belongs to the scene's LevelManager.
    const int levelIndex = LevelIndex(*levels, options.level);
    if (levelIndex < 0) {
        std::string known;
        // The separator goes before each name except the first, giving "island, arena".
        for (const auto& preset : levels->LevelPresets) known += (known.empty() ? "" : ", ") + preset.SceneName;
        Program::Fatal("korvo-server", "no level \"" + options.level + "\"; the levels are: " + known);
        Program::Shutdown(world);
        return 1;
    }
    network->networkPort = options.port;
    network->bindAddress = options.bind;
    // One flag feeds both limits, so they cannot drift apart.
    network->maxConnections = options.maxPlayers;
    network->maxPlayers = options.maxPlayers;
    network->maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    network->serverSettings.spareHandshakePeers = options.spareHandshakePeers;
    // The casts to unsigned cannot wrap, since the allowed ranges of both options start at 100.
    network->serverSettings.identifyTimeoutMs = static_cast<std::uint32_t>(options.identifyTimeoutMs);
    network->serverSettings.receiveBudgetUs = static_cast<std::uint32_t>(options.receiveBudgetUs);
    network->serverSettings.receiveBufferBytes = options.receiveBufferBytes;
    network->readyTimeout = options.readyTimeout;
    // Rounded for reading: 20.5 s is logged as 20 and 65536 bytes as 64 KiB. The network got the
    // exact values above.
    Log::Info("korvo-server network limits: " + std::to_string(options.spareHandshakePeers) +
              " spare handshake peers, identify within " + std::to_string(options.identifyTimeoutMs) +
              " ms, ready within " + std::to_string(static_cast<int>(options.readyTimeout)) + " s, receive budget " +
              std::to_string(options.receiveBudgetUs) + " us, receive buffer " +
              std::to_string(options.receiveBufferBytes / 1024) + " KiB");
    network->IsDedicatedServer = true;

    GameObject* holder = world.CreateObject("Dedicated");
    // The manager runs lobby after match, so its object has to survive the scene changes between
    // them.
    world.DontDestroyOnLoad(holder);
    // Kept inactive while its components receive their fields, and switched on only when the last
    // one is set. A new setting belongs before the SetActive(true) below.
    holder->SetActive(false);
    auto* dedicated = holder->AddComponent<DedicatedManager>();
    dedicated->ServerName = options.name;
    dedicated->ServerPassword = options.password;
    dedicated->SceneStartIndex = levelIndex;
    dedicated->MinimumPlayer = options.minPlayers;
    dedicated->BotNumber = options.bots;
    dedicated->RestartTime = options.restartTime;
    dedicated->DisconnectTime = options.disconnectTime;
    dedicated->Online = options.online;
    dedicated->MatchmakerUrl = options.matchmaker;
    // -1 is passed on unchanged, so the manager can tell "use the rules' limit" from 0, no limit.
    dedicated->ScoreLimit = options.scoreLimit;
    dedicated->TimeLimit = options.timeLimit;
    // An explicit --match-rules beats the mode: "--mode sandbox" alone gives match/Sandbox. When
    // both yield nothing the block below is skipped and the level keeps its own rules.
    std::string rules = options.matchRules.empty() ? ModeRules(options.mode) : options.matchRules;
    if (!rules.empty()) {
        // A misspelled template name ends the program here, before any lobby opens.
        if (!world.Templates().Get(rules)) {
            Program::Fatal("korvo-server", "no match-rules template \"" + rules + "\"");
            Program::Shutdown(world);
            return 1;
        }
        dedicated->MatchRules.name = rules;
        // The template must be among the network's spawnable ones, and the scene may already list
        // it; the search keeps it from being entered twice.
        if (std::find_if(network->spawnPrefabs.begin(), network->spawnPrefabs.end(),
                         [&](const TemplateRef& t) { return t.name == rules; }) == network->spawnPrefabs.end())
            network->spawnPrefabs.push_back(dedicated->MatchRules);
    }
    // Shares the manager's object, so it also survives scene changes and also has its interval
    // before it is switched on.
    if (options.digestInterval > 0) holder->AddComponent<StateDigest>()->Interval = options.digestInterval;
    holder->SetActive(true);

    // Says only whether a password is set, never what it is.
    Log::Info("korvo-server running (headless) on port " + std::to_string(options.port) + ": level " + options.level +
              ", mode " + options.mode + ", up to " + std::to_string(options.maxPlayers) + " players, " +
              std::to_string(options.minPlayers) + " to start, " + std::to_string(options.bots) + " bots, " +
              (options.online ? "online at " + options.matchmaker : std::string("LAN")) +
              (options.password.empty() ? ", no password" : ", password set"));
    Program::RunLoop(world);
    Log::Info("korvo-server stopping");
    // Disconnects while the world that owns the network still stands; Shutdown comes after it.
    network->Disconnect();
    Program::Shutdown(world);
    // Last of all, so that messages logged during the shutdown still reach the log file.
    SpdlogSink::Uninstall();
    return 0;
}
