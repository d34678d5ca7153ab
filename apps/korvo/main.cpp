// korvo: the game. With a display it opens the game window; without one (or with
// --headless) it runs the same world headless and says so.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "control/LocalPlayerStart.h"
#include "core/Korvo.h"
#include "match/HeadlessMatchReport.h"
#include "ui/PlayerHUDCanvas.h"
#include "core/LevelManager.h"
#include "platform/app/CommandLine.h"
#include "platform/app/Program.h"
#include "platform/log/Log.h"
#include "platform/net/NetAddress.h"
#include "net/GameNetwork.h"
#include "net/HeadlessPlayer.h"
#include "net/StateDigest.h"
#include "platform/net/NetworkLobbyManager.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#include "ui/ScreenSteps.h"
#ifdef KORVO_HAS_CLIENT
#include "platform/client/ClientApp.h"
#endif

namespace {

// Decides from the flags and the environment whether the game runs in a window, off screen or
// headless, then sets up one World for it. The flags that join, find or host a match all act on a
// single network session, found or created by SessionOf(), and so they are handled only after the
// first scene is loaded. After that either the client program or a headless loop runs until the
// end, and the bot match report or the headless player may change the exit code. HasDisplay()
// counts a variable that is set but empty as no display.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// "host", "host:port"; false for an empty host or a bad port.
bool SplitHostPort(const std::string& text, std::string& host, int& port) {
    // Splits at the last colon: "host:7000" gives "host" and 7000, while "host" alone gets 7777.
    // ":7000" leaves an empty host and fails. Both outputs may have been written even when the
    // result is false.
    const size_t colon = text.rfind(':');
    host = colon == std::string::npos ? text : text.substr(0, colon);
    port = 7777;
    if (colon != std::string::npos) {
        const std::string p = text.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(p.c_str(), &end, 10);
        // strtol stops at the first character that is not a digit, so "70x" is caught by *end. A
        // number too big for long comes back as the largest long and fails the range.
        if (p.empty() || *end != '\0' || value < 1 || value > 65535) return false;
        port = static_cast<int>(value);
    }
    return !host.empty();
}

// Finds the session or makes one, so repeated calls give the same object. The one made here is a
// plain NetworkLobbyManager and not a GameNetwork, which is why callers that need game features
// cast and test for null. It is kept across scene loads, as a connection outlives the scene it
// began in.
NetworkManager& SessionOf(World& world) {
    if (auto* existing = world.FindObjectOfType<NetworkManager>()) return *existing;
    GameObject* holder = world.CreateObject("Session");
    world.DontDestroyOnLoad(holder);
    return *holder->AddComponent<NetworkLobbyManager>();
}

}  // namespace

// Exits with 2 for flags that do not fit together, 1 when something cannot be loaded, joined or
// hosted or the bot match does not finish, and 3 when the headless player ended badly. Otherwise
// the code is 0 or the client program's own.
int main(int argc, char** argv) {
    CommandLine flags("korvo", "Korvo: the game. Opens the main menu, or a level with --level.");
    Program::AddCommonFlags(flags);
    flags.AddSwitch("headless", "run without a window (bots, tests, machines without a display)");
    flags.AddText("scene", "NAME", "first scene to load", "boot");
    flags.AddText("connect", "HOST[:PORT]", "join a server");
    flags.AddText("view", "first|third", "with --level: the view the character starts in", "first");
    flags.AddText("start", "ground|plane|car", "with --level: start on foot, aboard a drop plane or in the nearest car",
                  "ground");
    flags.AddSwitch("fixed-step", "every frame is 1/60 s of game time, however long it takes (repeatable screenshots)");
    flags.AddNumber("jump-after", "SECONDS", "with --start plane: jump after this long aboard", -1, -1, 600);
    flags.AddSwitch("bot", "with --headless: a player with nobody at the controls (walks to loot, takes it, fights)");
    flags.AddText("name", "NAME", "player name shown to the others");
    flags.AddText("join-match", "ID", "with --matchmaker: join this listed match");
    flags.AddText("password", "PASSWORD", "the listed match's password (also KORVO_PASSWORD or --password-file)");
    flags.AddText("password-file", "FILE", "read the match password from the first line of FILE");
    flags.AddText("matchmaker", "URL", "matchmaker service, http://HOST:PORT");
    flags.AddText("ui-steps", "STEP[,STEP...]", "walk the interface: open the page or press the button of each name in turn");
    flags.AddInteger("bots", "N", "headless, with no level or server: the bots of the battle royale played on the island", 20, 2, 100);
    flags.AddNumber("digest-interval", "SECONDS", "write a digest of the state this client sees to the log every SECONDS (0: never)", 0, 0, 3600);
    flags.AddText("match-rules", "TEMPLATE", "headless, with no level or server: match rules instead of the island's (a short schedule)");
    flags.AddSwitch("ready", "with --connect: ready in the lobby at once");
    flags.AddText("hud-page", "NAME", "open this page of the match HUD at start (Inventory, Map, Scoreboard)");
    flags.AddText("find-match", "NAME", "with --matchmaker: join the listed match of this name (from the match list)");
    flags.AddSwitch("host-online", "with --matchmaker: host a match on this device and list it (private with --password)");
    flags.AddSwitch("play-alone", "host a match on this device for this player alone and start it at once");
    flags.AddText("host-level", "NAME", "with --host-online or --play-alone: the level to host, by scene name", "island");
    flags.AddText("match-name", "NAME", "with --host-online: the name the match is listed under", "Korvo match");
    flags.AddInteger("host-port", "PORT", "with --host-online: UDP port to host on", 7777, 1, 65535);
    flags.AddInteger("min-players", "N", "with --host-online: players in the lobby (this one too) before the match starts",
                     2, 1, 100);
#ifdef KORVO_HAS_CLIENT
    ClientOptions::AddFlags(flags);
#else
    // Without the client these two are declared here, because the code below asks for them in both
    // kinds of build.
    flags.AddText("level", "NAME", "open a level scene directly (e.g. island)");
    flags.AddInteger("frames", "N", "frames to run before quitting (0: until stopped)", 0, 0, 1000000);
#endif
    // Zero or more means the run is already over, with that exit code; a negative value means go
    // on.
    if (int code = Program::ParseFlags(flags, argc, argv); code >= 0) return code;
    std::string connectHost;
    int connectPort = 7777;
    // Checked before anything starts, so a mistyped address fails at once and not after loading.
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
    const std::string start = flags.Text("start");
    if (start != "ground" && start != "plane" && start != "car") {
        std::fprintf(stderr, "--start: \"%s\" is not ground, plane or car\n", start.c_str());
        return 2;
    }
    const std::string view = flags.Text("view");
    if (view != "first" && view != "third") {
        std::fprintf(stderr, "--view: \"%s\" is not first or third\n", view.c_str());
        return 2;
    }
    // Has() asks whether the flag was given. Text() cannot tell, since it returns "first" in
    // either case.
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
    // Both stay false in a build without the client, which therefore always takes the headless
    // path.
    bool windowed = false;
    bool offscreen = false;
    bool framesAsked = false;  // --frames or --screenshot: a run of frames, not a match
#ifdef KORVO_HAS_CLIENT
    // Off screen counts as windowed: with --screenshot and no display both flags become true.
    // Without a display and without --screenshot both are false, and the run is headless.
    windowed = !flags.Switch("headless") && (HasDisplay() || screenshot);
    offscreen = windowed && !HasDisplay();
    // SDL's offscreen video driver renders through EGL on Mesa without any display.
    if (offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    framesAsked = flags.Has("frames") || screenshot;
#endif
    // Headless with nothing to join or open, the game plays a battle royale of bots on the
    // island by itself and reports it (HeadlessMatchReport); unpaced, faster than real time.
    // Any way into a game of its own (joining, hosting, playing alone) is not the bot match.
    const bool entersGame = flags.Has("connect") || flags.Has("join-match") || flags.Has("find-match") ||
                            flags.Switch("host-online") || flags.Switch("play-alone");
    // Each condition rules out a run with another purpose: "--headless" alone is a bot match,
    // "--headless --level island" is not.
    const bool botMatch = !windowed && !framesAsked && !entersGame && !flags.Switch("bot") && !flags.Has("level") &&
                          !flags.Has("scene");
    if ((flags.Has("bots") || flags.Has("match-rules")) && !botMatch) {
        std::fprintf(stderr, "--bots and --match-rules apply only to the headless bot match (no --level, --scene, --connect or --bot)\n");
        return 2;
    }
    if (!Program::Start(flags, "korvo")) return 1;
    Program::InstallSignalHandlers();

    // Both clocks are declared ahead of the world, which keeps a pointer to one of them, so they
    // outlive it.
    RealClock realClock;
    ManualClock fastClock;  // the bot match's unpaced time, or the client's frames with --fixed-step
    // The cast gives both branches the common type Clock*; pointers to two different clock classes
    // would not combine by themselves.
    World world(botMatch || flags.Switch("fixed-step") ? static_cast<Clock*>(&fastClock) : &realClock);
    world.MakeCurrent();
    // On failure it reports and shuts the world down itself, so callers only have to return 1.
    auto load = [&](const char* what, const std::string& name) {
        if (world.LoadScene(name)) return true;
        Program::Fatal("korvo", std::string("the ") + what + " \"" + name + "\" cannot be loaded (see the error above)");
        Program::Shutdown(world);
        return false;
    };
    // Loaded even when --level follows, because the first scene brings the session and the list of
    // levels that later steps look for.
    if (!load("scene", flags.Text("scene"))) return 1;
    if (flags.Has("level")) {
        if (!load("level", flags.Text("level"))) return 1;
    } else if (!botMatch && !entersGame && !flags.Has("scene")) {
        // Nothing else asked for: the game opens on its main menu.
        if (!load("scene", "mainmenu")) return 1;
    }

    // Printed only when headless was not asked for. If there is a display after all, the missing
    // client is the only reason left for having no window.
    if (!flags.Switch("headless") && !windowed) {
        std::fprintf(stderr, "korvo: %s; running headless (no window).\n",
                     HasDisplay() ? "this build has no game window" : "no display found");
    }

    // Sits on an object of its own that survives scene loads, so the digests go on from the lobby
    // into the match.
    if (flags.Number("digest-interval") > 0) {
        GameObject* digest = world.CreateObject("StateDigest");
        world.DontDestroyOnLoad(digest);
        digest->AddComponent<StateDigest>()->Interval = static_cast<float>(flags.Number("digest-interval"));
    }
    // Stays null except in a bot match; the choice of loop and the exit code below depend on it.
    HeadlessMatchReport* report = nullptr;
    if (botMatch) {
        report = HeadlessMatchReport::StartBotMatch(world, "island", static_cast<int>(flags.Integer("bots")),
                                                    flags.Text("match-rules"));
        if (!report) return 1;
    }
    HeadlessPlayer* bot = nullptr;
    if (flags.Switch("bot")) {
        // A bot without a match to enter would have nothing to play, and a windowed run has a
        // player of its own, so both are refused.
        if (!flags.Switch("headless") || (!flags.Has("connect") && !flags.Has("join-match") && !flags.Has("find-match") &&
                                          !flags.Switch("host-online") && !flags.Switch("play-alone"))) {
            std::fprintf(stderr,
                         "--bot needs --headless and --connect HOST[:PORT], --join-match ID, --find-match NAME, "
                         "--host-online or --play-alone\n");
            return 2;
        }
        // Nobody is there to press ready. A plain lobby session without this setting is left as it
        // is.
        if (auto* network = dynamic_cast<GameNetwork*>(&SessionOf(world))) network->AutoReady = true;
        // Put on the session's own object, so that it lasts as long as the session and main can
        // still read its result after the loop.
        bot = SessionOf(world).gameObject().AddComponent<HeadlessPlayer>();
    }
    if (flags.Has("name")) Prefs::SetString("user_name", flags.Text("name"));  // the game state reads it at start
    if (flags.Has("matchmaker"))  // the menu's match list asks this service
        if (auto* network = dynamic_cast<GameNetwork*>(&SessionOf(world))) network->MatchmakerUrl = flags.Text("matchmaker");
    // The password: the flag, else the file's first line, else KORVO_PASSWORD (a flag is
    // visible in the process list).
    std::string password = flags.Text("password");
    // Looked at only when the flag gave nothing. If the file's first line is empty too,
    // KORVO_PASSWORD still gets its turn below.
    if (password.empty() && flags.Has("password-file")) {
        std::ifstream in(flags.Text("password-file"));
        if (!in) {
            Program::Fatal("korvo", "--password-file: cannot read " + flags.Text("password-file"));
            return 1;
        }
        // The loop after it removes trailing carriage returns and spaces: "secret\r" from a file
        // with Windows line ends becomes "secret".
        std::getline(in, password);
        while (!password.empty() && (password.back() == '\r' || password.back() == ' ')) password.pop_back();
    }
    if (password.empty())
        if (const char* env = std::getenv("KORVO_PASSWORD")) password = env;
    if (flags.Has("join-match")) {
        auto* network = dynamic_cast<GameNetwork*>(&SessionOf(world));
        if (!network || !flags.Has("matchmaker")) {
            std::fprintf(stderr, "--join-match needs --matchmaker URL\n");
            return 2;
        }
        // JoinListedMatch is not told which match to join, so the match has to be selected first.
        // Only the id is filled in here.
        MatchDescription match;
        match.networkId = flags.Text("join-match");
        network->MatchSelect(match);
        network->JoinListedMatch(flags.Text("matchmaker"), password);
    }
    if (flags.Has("find-match")) {
        auto* network = dynamic_cast<GameNetwork*>(&SessionOf(world));
        if (!network || !flags.Has("matchmaker")) {
            std::fprintf(stderr, "--find-match needs --matchmaker URL\n");
            return 2;
        }
        // Takes the name directly and needs no selection beforehand.
        network->JoinListedByName(flags.Text("matchmaker"), flags.Text("find-match"), password);
    }
    if (flags.Switch("host-online") || flags.Switch("play-alone")) {
        // Tells the two ways of hosting apart from here on; the level, port and start settings are
        // shared by both.
        const bool online = flags.Switch("host-online");
        auto* network = dynamic_cast<GameNetwork*>(&SessionOf(world));
        LevelManager* levels = Korvo::levelManager().Get();
        // Only online hosting needs a matchmaker. Giving both flags is refused, as a match is
        // either listed or played alone.
        if (!network || !levels || (online && !flags.Has("matchmaker")) || (online && flags.Switch("play-alone"))) {
            std::fprintf(stderr,
                         "--host-online needs --matchmaker URL (and not --play-alone); both need a first scene with "
                         "the session and levels\n");
            return 2;
        }
        // EnterGame wants the level's position in the list, not its name; -1 marks a name that was
        // not found.
        int level = -1;
        for (size_t i = 0; i < levels->LevelPresets.size(); ++i)
            if (levels->LevelPresets[i].SceneName == flags.Text("host-level")) level = static_cast<int>(i);
        if (level < 0) {
            std::fprintf(stderr, "--host-level: no level \"%s\"\n", flags.Text("host-level").c_str());
            return 2;
        }
        // These fields describe the match to host and must all be set before EnterGame, which
        // starts the server.
        network->MatchmakerUrl = flags.Text("matchmaker");
        network->HostPassword = password;
        network->matchName = flags.Text("match-name");
        network->networkPort = static_cast<int>(flags.Integer("host-port"));
        network->minPlayers = static_cast<int>(flags.Integer("min-players"));
        network->AutoStart = true;  // nobody presses start: the match begins once everyone is ready
        network->EnterGame(online ? KorvoGameType::HostOnline : KorvoGameType::Single, level);
        // EnterGame's outcome is read from the server's state: if it is not active by now, the
        // port could not be opened, for instance because another program holds it.
        if (!network->isServerActive()) {
            std::fprintf(stderr, "korvo: cannot host on port %d\n", network->networkPort);
            return 1;
        }
    }
    if (flags.Has("connect")) {
        // A direct connection works with a plain session too, so no cast is needed here; only
        // --ready requires a GameNetwork.
        NetworkManager& session = SessionOf(world);
        // StartClient is given no arguments, so address and port have to be in place before the
        // call.
        session.networkAddress = connectHost;
        session.networkPort = connectPort;
        if (flags.Switch("ready"))
            if (auto* network = dynamic_cast<GameNetwork*>(&session)) network->AutoReady = true;
        if (!session.StartClient()) return 1;
        Log::Info("korvo: joining " + connectHost + ":" + std::to_string(connectPort));
    }
    if (flags.Has("ui-steps")) {
        GameObject* steps = world.CreateObject("UiSteps");
        // The steps lead through pages and buttons that may change the scene, so the walker has to
        // survive that.
        world.DontDestroyOnLoad(steps);
        steps->AddComponent<ScreenSteps>()->Steps = ScreenSteps::Parse(flags.Text("ui-steps"));
    }
    int exitCode = 0;
#ifdef KORVO_HAS_CLIENT
    if (windowed) {
        // The input front ends live as long as the program; the touch one only with --touch.
        Korvo::IsMobile() = client.touch;
        world.DontDestroyOnLoad(world.Instantiate("ui/PlayerControls"));
        if (client.touch) world.DontDestroyOnLoad(world.Instantiate("ui/TouchControls"));
        // The match HUD shows itself whenever there is a character to play.
        if (GameObject* hud = world.Instantiate("ui/PlayerHUD")) {
            // The HUD is made once, here, and has to outlast each change of scene.
            world.DontDestroyOnLoad(hud);
            if (auto* canvas = hud->GetComponent<PlayerHUDCanvas>()) canvas->OpenAtStart = flags.Text("hud-page");
        }
        // A level opened by itself is played alone, in a character of the local player.
        if (flags.Has("level") && !flags.Has("connect") && !client.fly) {
            if (GameObject* start = world.Instantiate("characters/PlayAlone")) {
                if (auto* local = start->GetComponent<LocalPlayerStart>()) {
                    // The text was checked at the start, so anything but "third" can only be
                    // "first".
                    local->View = view == "third" ? PlayerViewType::ThirdView : PlayerViewType::FirstVeiw;
                    local->StartIn = flags.Text("start");
                    local->JumpAfter = static_cast<float>(flags.Number("jump-after"));
                }
                // Turned off only once the character's template has been created; without it the
                // fly camera setting stands, and there is still something to look through.
                client.flyCamera = false;
            }
        }
        // Blocks for as long as the client runs.
        exitCode = RunClientProgram(world, client);
        if (exitCode != 0 && offscreen)
            Program::Fatal("korvo", "drawing off screen without a display failed (see the errors above); it needs "
                                    "SDL's offscreen video driver with EGL and Mesa (libegl1, libegl-mesa0, "
                                    "libgl1-mesa-dri)");
    }
#endif
    // A test of its own and not an else, because the block above is compiled out in a build
    // without the client.
    if (!windowed) {
        Log::Info("korvo running headless, scene \"" + world.ActiveSceneName() + "\"");
        if (report) {
            // The length of one frame, 1/60 s at a rate of 60 or when no rate is set. The loop
            // below advances the manual clock by it without waiting, so the match runs as fast as
            // the machine can compute it.
            const float frame = 1.0f / static_cast<float>(world.targetFrameRate() > 0 ? world.targetFrameRate() : 60);
            while (!Program::StopRequested() && !world.QuitRequested()) world.Advance(frame);
        } else {
            // --frames without a window: that many frames of the headless world, then the end.
            const auto frames = flags.Integer("frames");
            std::int64_t framesRun = 0;
            // The callback counts one frame per call: with --frames 3 the third call asks for the
            // stop. At 0 it never does, and the loop runs until something else ends it.
            Program::RunLoop(world, [&] {
                if (frames > 0 && ++framesRun >= frames) Program::RequestStop();
            });
        }
    }
    // Leaving the loop without a finished report and without a signal means the match broke off,
    // which a calling script should notice.
    if (report && !report->Finished && !Program::StopRequested()) exitCode = 1;  // a stop by signal is clean
    // Comes after the other checks, so 3 replaces whatever code was set before. The reason is read
    // here, while the world that holds the player still exists.
    if (bot && bot->EndedBadly) {
        std::fprintf(stderr, "korvo: %s\n", bot->EndReason.c_str());
        Log::Error("korvo: " + bot->EndReason);
        exitCode = 3;
    }
    // Searched for directly and not through SessionOf, which would create a session just to stop
    // it. It runs for clients too, and has to come before the world is shut down.
    if (NetworkManager* session = world.FindObjectOfType<NetworkManager>()) session->StopHost();
    Program::Shutdown(world);
    return exitCode;
}
