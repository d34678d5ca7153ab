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
    // False, with the reason on standard error, when the data folder is not found, the
    // language has no texts in it, or (`requireSaveStore`) the save store cannot be opened.
    static bool Start(const CommandLine& flags, const char* programName, bool requireSaveStore = false);
    // The data folder: --data when given, else the first folder holding scenes/ of: data/
    // beside the program (in a build tree, a link to the source's), the install prefix's
    // share/korvo/data and data/ in the working folder. Empty when none is found.
    static std::string FindDataDirectory(const CommandLine& flags);

    // A start-up error that ends the program: "<program>: <message>" on standard error
    // whatever the log level (the caller then exits 1).
    static void Fatal(const std::string& programName, const std::string& message);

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
