// korvo: the game. With a display it opens the game window; without one (or with
// --headless) it runs the same world headless and says so.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/LocalPlayerStart.h"
#include "core/Korvo.h"
#include "platform/app/CommandLine.h"
#include "platform/app/Program.h"
#include "platform/log/Log.h"
#include "platform/net/NetAddress.h"
#include "net/GameNetwork.h"
#include "net/HeadlessPlayer.h"
#include "platform/net/NetworkLobbyManager.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#ifdef KORVO_HAS_CLIENT
#include "platform/client/ClientApp.h"
#endif

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// "host", "host:port"; false for an empty host or a bad port.
bool SplitHostPort(const std::string& text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    host = colon == std::string::npos ? text : text.substr(0, colon);
    port = 7777;
    if (colon != std::string::npos) {
        const std::string p = text.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(p.c_str(), &end, 10);
        if (p.empty() || *end != '\0' || value < 1 || value > 65535) return false;
        port = static_cast<int>(value);
    }
    return !host.empty();
}

NetworkManager& SessionOf(World& world) {
    if (auto* existing = world.FindObjectOfType<NetworkManager>()) return *existing;
    GameObject* holder = world.CreateObject("Session");
    world.DontDestroyOnLoad(holder);
    return *holder->AddComponent<NetworkLobbyManager>();
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine flags("korvo", "Korvo: the game. Opens the main menu, or a level with --level.");
    Program::AddCommonFlags(flags);
    flags.AddSwitch("headless", "run without a window (bots, tests, machines without a display)");
    flags.AddText("scene", "NAME", "first scene to load", "boot");
    flags.AddText("connect", "HOST[:PORT]", "join a server");
    flags.AddText("view", "first|third", "with --level: the view the character starts in", "first");
    flags.AddSwitch("bot", "with --headless: a player with nobody at the controls (walks to loot, takes it, fights)");
    flags.AddText("name", "NAME", "player name shown to the others");
    flags.AddText("join-match", "ID", "with --matchmaker: join this listed match");
    flags.AddText("password", "PASSWORD", "the listed match's password");
    flags.AddText("matchmaker", "URL", "matchmaker service, http://HOST:PORT");
#ifdef KORVO_HAS_CLIENT
    ClientOptions::AddFlags(flags);
#else
    flags.AddText("level", "NAME", "open a level scene directly (e.g. island)");
    flags.AddInteger("frames", "N", "frames to run before quitting (0: until stopped)", 0, 0, 1000000);
#endif
    if (int code = Program::ParseFlags(flags, argc, argv); code >= 0) return code;
    std::string connectHost;
    int connectPort = 7777;
    if (flags.Has("connect") && !SplitHostPort(flags.Text("connect"), connectHost, connectPort)) {
        std::fprintf(stderr, "--connect: \"%s\" is not HOST or HOST:PORT\n", flags.Text("connect").c_str());
        return 2;
    }
#ifdef KORVO_HAS_CLIENT
    ClientOptions client;
    std::string clientError;
    if (!ClientOptions::FromFlags(flags, client, clientError)) {
        std::fprintf(stderr, "%s\n", clientError.c_str());
        return 2;
    }
#endif
    const std::string view = flags.Text("view");
    if (view != "first" && view != "third") {
        std::fprintf(stderr, "--view: \"%s\" is not first or third\n", view.c_str());
        return 2;
    }
    if (flags.Has("view") && (!flags.Has("level") || flags.Has("connect") || flags.Has("fly"))) {
        std::fprintf(stderr, "--view applies only to a level played alone: give --level, without --connect or --fly\n");
        return 2;
    }
    // A screenshot needs a picture: without a display it is drawn off screen, never skipped.
    const bool screenshot = flags.Has("screenshot");
    if (screenshot && flags.Switch("headless")) {
        std::fprintf(stderr, "--screenshot draws a frame: it cannot go with --headless\n");
        return 2;
    }
    if (!Program::Start(flags, "korvo")) return 1;
    Program::InstallSignalHandlers();

    RealClock clock;
    World world(&clock);
    world.MakeCurrent();
    auto load = [&](const char* what, const std::string& name) {
        if (world.LoadScene(name)) return true;
        Program::Fatal("korvo", std::string("the ") + what + " \"" + name + "\" cannot be loaded (see the error above)");
        Program::Shutdown(world);
        return false;
    };
    if (!load("scene", flags.Text("scene"))) return 1;
    if (flags.Has("level") && !load("level", flags.Text("level"))) return 1;

    bool windowed = false;
    bool offscreen = false;
#ifdef KORVO_HAS_CLIENT
    windowed = !flags.Switch("headless") && (HasDisplay() || screenshot);
    offscreen = windowed && !HasDisplay();
    // SDL's offscreen video driver renders through EGL on Mesa without any display.
    if (offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
    if (!flags.Switch("headless") && !windowed) {
        std::fprintf(stderr, "korvo: %s; running headless (no window).\n",
                     HasDisplay() ? "this build has no game window" : "no display found");
    }

    HeadlessPlayer* bot = nullptr;
    if (flags.Switch("bot")) {
        if (!flags.Switch("headless") || (!flags.Has("connect") && !flags.Has("join-match"))) {
            std::fprintf(stderr, "--bot needs --headless and --connect HOST[:PORT] or --join-match ID\n");
            return 2;
        }
        if (auto* network = dynamic_cast<GameNetwork*>(&SessionOf(world))) network->AutoReady = true;
        bot = SessionOf(world).gameObject().AddComponent<HeadlessPlayer>();
    }
    if (flags.Has("name")) Prefs::SetString("user_name", flags.Text("name"));  // the game state reads it at start
    if (flags.Has("join-match")) {
        auto* network = dynamic_cast<GameNetwork*>(&SessionOf(world));
        if (!network || !flags.Has("matchmaker")) {
            std::fprintf(stderr, "--join-match needs --matchmaker URL\n");
            return 2;
        }
        MatchDescription match;
        match.networkId = flags.Text("join-match");
        network->MatchSelect(match);
        network->JoinListedMatch(flags.Text("matchmaker"), flags.Text("password"));
    }
    if (flags.Has("connect")) {
        NetworkManager& session = SessionOf(world);
        session.networkAddress = connectHost;
        session.networkPort = connectPort;
        if (!session.StartClient()) return 1;
        Log::Info("korvo: joining " + connectHost + ":" + std::to_string(connectPort));
    }
    int exitCode = 0;
#ifdef KORVO_HAS_CLIENT
    if (windowed) {
        // The input front ends live as long as the program; the touch one only with --touch.
        Korvo::IsMobile() = client.touch;
        world.DontDestroyOnLoad(world.Instantiate("ui/PlayerControls"));
        if (client.touch) world.DontDestroyOnLoad(world.Instantiate("ui/TouchControls"));
        // A level opened by itself is played alone, in a character of the local player.
        if (flags.Has("level") && !flags.Has("connect") && !client.fly) {
            if (GameObject* start = world.Instantiate("characters/PlayAlone")) {
                if (auto* local = start->GetComponent<LocalPlayerStart>())
                    local->View = view == "third" ? PlayerViewType::ThirdView : PlayerViewType::FirstVeiw;
                client.flyCamera = false;
            }
        }
        exitCode = RunClientProgram(world, client);
        if (exitCode != 0 && offscreen)
            Program::Fatal("korvo", "drawing off screen without a display failed (see the errors above); it needs "
                                    "SDL's offscreen video driver with EGL and Mesa (libegl1, libegl-mesa0, "
                                    "libgl1-mesa-dri)");
    }
#endif
    if (!windowed) {
        Log::Info("korvo running headless, scene \"" + world.ActiveSceneName() + "\"");
        // --frames without a window: that many frames of the headless world, then the end.
        const auto frames = flags.Integer("frames");
        std::int64_t framesRun = 0;
        Program::RunLoop(world, [&] {
            if (frames > 0 && ++framesRun >= frames) Program::RequestStop();
        });
    }
    if (bot && bot->EndedBadly) {
        std::fprintf(stderr, "korvo: %s\n", bot->EndReason.c_str());
        Log::Error("korvo: " + bot->EndReason);
        exitCode = 3;
    }
    if (NetworkManager* session = world.FindObjectOfType<NetworkManager>()) session->StopHost();
    Program::Shutdown(world);
    return exitCode;
}
