// korvo-server: the headless dedicated server. Loads the boot scene, hosts its session on
// the given port at once, and runs its frame loop until SIGINT or SIGTERM. Links no
// window, GL or audio library.
#include "platform/app/CommandLine.h"
#include "platform/app/Program.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkLobbyManager.h"
#include "platform/scene/World.h"

int main(int argc, char** argv) {
    CommandLine flags("korvo-server", "Korvo dedicated server: hosts matches headless, lobby to match to lobby.");
    Program::AddCommonFlags(flags);
    flags.AddText("scene", "NAME", "first scene to load", "boot");
    flags.AddInteger("port", "PORT", "UDP port to host on", 7777, 1, 65535);
    flags.AddInteger("max-connections", "N", "most players connected at once", 4, 1, 1000);
    flags.AddInteger("max-connections-per-address", "N",
                     "most connections from one IP address (raise it behind a relay)", 2, 1, 1000);
    if (int code = Program::ParseFlags(flags, argc, argv); code >= 0) return code;
    if (!Program::Start(flags, "korvo-server")) return 1;
    Program::InstallSignalHandlers();

    RealClock clock;
    World world(&clock);
    world.MakeCurrent();
    world.LoadScene(flags.Text("scene"));

    // The scene's session manager, or a plain lobby session when the scene has none.
    NetworkManager* session = world.FindObjectOfType<NetworkManager>();
    if (!session) {
        GameObject* holder = world.CreateObject("Session");
        world.DontDestroyOnLoad(holder);
        session = holder->AddComponent<NetworkLobbyManager>();
    }
    session->networkPort = static_cast<int>(flags.Integer("port"));
    session->maxConnections = static_cast<int>(flags.Integer("max-connections"));
    session->maxConnectionsPerAddress = static_cast<int>(flags.Integer("max-connections-per-address"));
    if (!session->StartServer()) {
        Log::Error("korvo-server: could not host on port " + std::to_string(flags.Integer("port")));
        Program::Shutdown(world);
        return 1;
    }
    Log::Info("korvo-server running (headless) on port " + std::to_string(session->ServerPort()) + ", scene \"" +
              world.ActiveSceneName() + "\"");
    Program::RunLoop(world);
    Log::Info("korvo-server stopping");
    session->StopServer();
    Program::Shutdown(world);
    return 0;
}
