#include "platform/app/Program.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/app/CommandLine.h"
#include "platform/assets/Assets.h"
#include "platform/assets/SystemLanguage.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#include "platform/store/SaveDirectory.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
std::string saveDirectory;

void OnSignal(int) { stopRequested = 1; }
}  // namespace

void Program::AddCommonFlags(CommandLine& flags) {
    flags.AddText("data", "DIR", "folder of the game's data", "data");
    flags.AddText("save-dir", "DIR", "folder of the save store (else KORVO_SAVE_DIR, else the user's data folder)");
    flags.AddText("log-level", "LEVEL", "silent, error, warning, info or debug", "info");
    flags.AddText("language", "NAME", "interface language instead of the system's (e.g. English, ChineseSimplified)");
}

int Program::ParseFlags(CommandLine& flags, int argc, char** argv) {
    if (!flags.Parse(argc, argv)) {
        std::fprintf(stderr, "%s\n\n%s", flags.error().c_str(), flags.Usage().c_str());
        return 2;
    }
    if (flags.helpRequested()) {
        std::fputs(flags.Usage().c_str(), stdout);
        return 0;
    }
    LogLevel level;
    if (!Log::ParseLevel(flags.Text("log-level"), level)) {
        std::fprintf(stderr, "--log-level: \"%s\" is not one of silent, error, warning, info, debug\n\n%s",
                     flags.Text("log-level").c_str(), flags.Usage().c_str());
        return 2;
    }
    return -1;
}

bool Program::Start(const CommandLine& flags, const char* programName) {
    LogLevel level = LogLevel::Info;
    Log::ParseLevel(flags.Text("log-level"), level);
    Log::SetLevel(level);

    const std::string data = flags.Text("data");
    std::error_code ec;
    if (!std::filesystem::is_directory(data, ec)) {
        Log::Error(std::string(programName) + ": data folder not found: " + data);
        return false;
    }
    Assets::SetDataDirectory(std::filesystem::absolute(data, ec).string());
    if (flags.Has("language")) SystemLanguage::SetOverride(flags.Text("language"));

    saveDirectory = SaveDirectory::Resolve(flags.Text("save-dir"));
    Prefs::Open(saveDirectory);
    Log::Info(std::string(programName) + " " + KORVO_VERSION + " starting; data " + Assets::DataDirectory() +
              ", saves " + saveDirectory);
    return true;
}

void Program::InstallSignalHandlers() {
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool Program::StopRequested() { return stopRequested != 0; }
void Program::RequestStop() { stopRequested = 1; }

void Program::RunLoop(World& world, const std::function<void()>& afterFrame) {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    while (!StopRequested() && !world.QuitRequested()) {
        world.Step();
        if (afterFrame) afterFrame();
        const int fps = world.targetFrameRate();
        if (fps > 0) {
            next += std::chrono::microseconds(1000000 / fps);
            const auto now = clock::now();
            if (next < now - std::chrono::milliseconds(250)) next = now;  // fell far behind: do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }
}

void Program::Shutdown(World& world) {
    world.Quit();
    Prefs::Save();
    Prefs::Close();
}

const std::string& Program::SaveDirectory() { return saveDirectory; }
