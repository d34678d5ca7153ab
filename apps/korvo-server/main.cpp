// korvo-server: the headless dedicated server. Loads the boot scene and runs its frame
// loop until SIGINT or SIGTERM. Links no window, GL or audio library.
#include <cstdio>

#include "platform/app/CommandLine.h"
#include "platform/app/Program.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"

int main(int argc, char** argv) {
    CommandLine flags("korvo-server", "Korvo dedicated server: hosts matches headless, lobby to match to lobby.");
    Program::AddCommonFlags(flags);
    flags.AddText("scene", "NAME", "first scene to load", "boot");
    flags.AddInteger("port", "PORT", "UDP port to host on", 7777, 1, 65535);
    flags.AddInteger("max-connections", "N", "most players connected at once", 4, 1, 1000);
    if (int code = Program::ParseFlags(flags, argc, argv); code >= 0) return code;
    if (!Program::Start(flags, "korvo-server")) return 1;
    Program::InstallSignalHandlers();

    RealClock clock;
    World world(&clock);
    world.MakeCurrent();
    world.LoadScene(flags.Text("scene"));
    Log::Info("korvo-server running (headless), scene \"" + world.ActiveSceneName() + "\"");
    Program::RunLoop(world);
    Log::Info("korvo-server stopping");
    Program::Shutdown(world);
    return 0;
}
