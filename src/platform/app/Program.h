#pragma once
// What the three programs share: the common flags (--data, --save-dir, --log-level,
// --language), start-up of the log, data folder and save store, the SIGINT/SIGTERM stop
// request, the paced frame loop, and a clean shutdown (quit callbacks, saves flushed).

#include <functional>
#include <string>

class CommandLine;
class World;

class Program {
public:
    static void AddCommonFlags(CommandLine& flags);
    // Parses argv. Returns -1 to go on, or the exit code: 0 after --help, 2 on a bad flag
    // (with the reason and the usage on standard error).
    static int ParseFlags(CommandLine& flags, int argc, char** argv);
    // Applies the common flags: log level, data folder, language override, save store.
    // False (logged) when the data folder does not exist.
    static bool Start(const CommandLine& flags, const char* programName);

    static void InstallSignalHandlers();
    static bool StopRequested();
    static void RequestStop();

    // Steps the world at its target frame rate until a stop is requested or the world
    // asks to quit. `afterFrame` runs after every frame.
    static void RunLoop(World& world, const std::function<void()>& afterFrame = {});
    // Quit callbacks, then the save store is flushed and closed.
    static void Shutdown(World& world);

    static const std::string& SaveDirectory();
};
