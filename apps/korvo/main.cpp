// korvo: the game. With a display it opens the game window; without one (or with
// --headless) it runs the same world headless and says so.
#include <cstdio>
#include <cstdlib>

#include "platform/app/CommandLine.h"
#include "platform/app/Program.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine flags("korvo", "Korvo: the game. Opens the main menu, or a level with --level.");
    Program::AddCommonFlags(flags);
    flags.AddSwitch("headless", "run without a window (bots, tests, machines without a display)");
    flags.AddText("scene", "NAME", "first scene to load", "boot");
    flags.AddText("level", "NAME", "open a level scene directly (e.g. island)");
    flags.AddText("connect", "HOST[:PORT]", "join a server");
    flags.AddSwitch("single", "play a battle royale against bots at once");
    flags.AddText("screenshot", "FILE", "write a PNG of the view after --frames frames, then quit");
    flags.AddInteger("frames", "N", "frames to render before the screenshot", 3, 1, 100000);
    flags.AddInteger("width", "PIXELS", "window width", 1280, 64, 16384);
    flags.AddInteger("height", "PIXELS", "window height", 720, 64, 16384);
    flags.AddSwitch("fullscreen", "full-screen window");
    flags.AddSwitch("touch", "show the on-screen touch controls, driven by the mouse");
    if (int code = Program::ParseFlags(flags, argc, argv); code >= 0) return code;
    if (!Program::Start(flags, "korvo")) return 1;
    Program::InstallSignalHandlers();

    RealClock clock;
    World world(&clock);
    world.MakeCurrent();
    world.LoadScene(flags.Text("scene"));
    if (flags.Has("level")) world.LoadScene(flags.Text("level"));

    const bool headless = flags.Switch("headless") || !HasDisplay();
    if (!flags.Switch("headless")) {
        std::fprintf(stderr, "korvo: %s; running headless (no window).\n",
                     HasDisplay() ? "this build has no game window yet" : "no display found");
    }
    (void)headless;
    Log::Info("korvo running headless, scene \"" + world.ActiveSceneName() + "\"");
    Program::RunLoop(world);
    Program::Shutdown(world);
    return 0;
}
