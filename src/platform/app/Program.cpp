/*
 * Takes a program from its arguments to a running world and back down. The expected order is
 * AddCommonFlags, ParseFlags, Start, RunLoop, Shutdown: each step relies on what the one before it
 * settled, such as the log level being valid by the time Start applies it. Two variables are
 * shared by the static methods: the stop request, set by a signal or by code and polled by the
 * loop, and the save folder that Start resolves.
 */
#include "platform/app/Program.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/CommandLine.h"
#include "platform/assets/Assets.h"
#include "platform/assets/SystemLanguage.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#include "platform/store/SaveDirectory.h"

namespace {
// volatile sig_atomic_t is a type that a signal handler may write, so the handler does nothing but
// set it and the loop reacts later.
volatile std::sig_atomic_t stopRequested = 0;
std::string saveDirectory;

void OnSignal(int) { stopRequested = 1; }

namespace fs = std::filesystem;

bool IsDataFolder(const fs::path& folder) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder count as "no" instead of
    // throwing.
    return fs::is_directory(folder / "scenes", ec);
}

// The languages the data has texts for: English (the default texts) and one file per
// language in Localization/.
std::set<std::string> AvailableLanguages(const std::string& data) {
    std::set<std::string> names{"English"};
    std::error_code ec;
    // If Localization/ cannot be opened the iterator starts at its end, and English is the only
    // language left.
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "Localization", ec)) {
        // The stem is the language name: a file "German.txt" adds "German". DefaultLanguage is
        // left out, so it is not offered as a name to choose.
        const std::string name = entry.path().stem().string();
        if (entry.is_regular_file(ec) && name != "DefaultLanguage") names.insert(name);
    }
    return names;
}

std::string JoinNames(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}
}  // namespace

void Program::AddCommonFlags(CommandLine& flags) {
    flags.AddText("data", "DIR", "folder of the game's data (without it: data/ beside the program, then "
                  "PREFIX/share/korvo/data, then data/ here)", "data");
    flags.AddText("save-dir", "DIR", "folder of the save store (else KORVO_SAVE_DIR, else the user's data folder)");
    flags.AddText("log-level", "LEVEL", "silent, error, warning, info or debug", "info");
    flags.AddText("language", "NAME", "interface language instead of the system's (e.g. English, ChineseSimplified)");
}

int Program::ParseFlags(CommandLine& flags, int argc, char** argv) {
    // Errors are handled before help, so "--help" together with an unknown flag exits with 2, not
    // 0.
    if (!flags.Parse(argc, argv)) {
        std::fprintf(stderr, "%s\n\n%s", flags.error().c_str(), flags.Usage().c_str());
        return 2;
    }
    if (flags.helpRequested()) {
        std::fputs(flags.Usage().c_str(), stdout);
        return 0;
    }
    LogLevel level;
    // Checked here so that Start can ignore the result of parsing the same text again.
    if (!Log::ParseLevel(flags.Text("log-level"), level)) {
        std::fprintf(stderr, "--log-level: \"%s\" is not one of silent, error, warning, info, debug\n\n%s",
                     flags.Text("log-level").c_str(), flags.Usage().c_str());
        return 2;
    }
    return -1;
}

std::string Program::FindDataDirectory(const CommandLine& flags) {
    std::error_code ec;
    if (flags.Has("data")) {
        const std::string data = flags.Text("data");
        // An explicit folder has no fallback and need not contain scenes/; it only has to exist as
        // a directory.
        return fs::is_directory(data, ec) ? data : std::string();
    }
    std::vector<fs::path> candidates;
    // The link gives the real path of the executable, whatever the working folder. For
    // /opt/game/bin/app the candidates are /opt/game/bin/data and /opt/game/share/korvo/data. If
    // the link cannot be read, only the working folder is tried.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path bin = self.parent_path();
        candidates = {bin / "data", bin.parent_path() / "share" / "korvo" / "data"};
    }
    candidates.push_back(fs::current_path(ec) / flags.Text("data"));
    for (const fs::path& candidate : candidates)
        if (IsDataFolder(candidate)) return fs::weakly_canonical(candidate, ec).string();
    return {};
}

void Program::Fatal(const std::string& programName, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), message.c_str());
}

bool Program::Start(const CommandLine& flags, const char* programName, bool requireSaveStore) {
    LogLevel level = LogLevel::Info;
    Log::ParseLevel(flags.Text("log-level"), level);
    // The level is applied first, so that it already governs what the later steps log.
    Log::SetLevel(level);

    const std::string data = FindDataDirectory(flags);
    std::error_code ec;
    if (data.empty()) {
        Fatal(programName, flags.Has("data") ? "data folder not found: " + flags.Text("data")
                                             : "no data folder found beside the program, in its install prefix "
                                               "(share/korvo/data) or here; give --data DIR");
        return false;
    }
    // Made absolute so that a later change of working folder does not move the data folder. It
    // must be set before the language check, which lists the files in it.
    Assets::SetDataDirectory(fs::absolute(data, ec).string());
    if (flags.Has("language")) {
        SystemLanguage::SetOverride(flags.Text("language"));
        const std::set<std::string> languages = AvailableLanguages(Assets::DataDirectory());
        if (!languages.count(SystemLanguage::Name())) {
            Fatal(programName, "no language \"" + flags.Text("language") + "\"; the languages are: " + JoinNames(languages));
            return false;
        }
    }

    // Before "::" only namespaces and types are looked up, so this names the save store's
    // SaveDirectory and not the member function of the same name.
    saveDirectory = SaveDirectory::Resolve(flags.Text("save-dir"));
    // Without requireSaveStore a failed open is tolerated and start-up goes on.
    if (!Prefs::Open(saveDirectory) && requireSaveStore) {
        Fatal(programName, "cannot use the save folder " + saveDirectory + " (see the error above)");
        return false;
    }
    Log::Info(std::string(programName) + " " + KORVO_VERSION + " starting; data " + Assets::DataDirectory() +
              ", saves " + saveDirectory);
    return true;
}

void Program::InstallSignalHandlers() {
    struct sigaction action{};
    // No SA_RESTART is set, so a blocking system call may return early with EINTR when a stop
    // signal arrives.
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, writing to a closed pipe or socket returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool Program::StopRequested() { return stopRequested != 0; }
void Program::RequestStop() { stopRequested = 1; }

void Program::RunLoop(World& world, const std::function<void()>& afterFrame) {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    // Stop requests are seen between frames only: a frame that has begun also completes its
    // afterFrame call.
    while (!StopRequested() && !world.QuitRequested()) {
        world.Step();
        if (afterFrame) afterFrame();
        const int fps = world.targetFrameRate();
        if (fps > 0) {
            // The deadline advances by a fixed step, 16666 microseconds at 60 frames per second,
            // rather than from the current time, so small delays do not add up. A frame that is
            // 100 ms late is made up by frames that do not sleep. With a rate of 0 or less the
            // loop runs unpaced.
            next += std::chrono::microseconds(1000000 / fps);
            const auto now = clock::now();
            if (next < now - std::chrono::milliseconds(250)) next = now;  // fell far behind: do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }
}

void Program::Shutdown(World& world) {
    // Quit comes first so that whatever its callbacks store is still included in the save that
    // follows.
    world.Quit();
    Prefs::Save();
    Prefs::Close();
}

const std::string& Program::SaveDirectory() { return saveDirectory; }
