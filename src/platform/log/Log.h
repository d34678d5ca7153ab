#pragma once
// The engine's debug log: every message has a kind, goes to standard error (filtered by
// the level the program was started with) and to every subscriber of the stream.
// Main thread only; subscribers may log from inside a callback (those messages are
// delivered after the current one).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class LogKind : std::uint8_t { Error, Assert, Warning, Log, Exception };

// "Error", "Assert", "Warning", "Log" or "Exception".
const char* LogKindName(LogKind kind);

// How much reaches standard error: the kinds at or above the level.
enum class LogLevel : std::uint8_t { Silent, Error, Warning, Info, Debug };

struct LogMessage {
    LogKind kind;
    std::string_view text;
    std::string_view stackTrace;  // empty except for exceptions
};

class Log {
public:
    using Subscriber = std::function<void(const LogMessage&)>;
    using SubscriptionId = std::uint64_t;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Assert(std::string_view text);
    static void Exception(std::string_view text, std::string_view stackTrace = {});
    static void Debug(std::string_view text);  // standard error only at Debug level; not streamed
    static void Write(LogKind kind, std::string_view text, std::string_view stackTrace = {});

    // Reports `text` once per distinct `key` for the life of the process (bad data files,
    // wrong message argument types), so a fault that recurs every frame is logged once.
    static void ErrorOnce(std::string_view key, std::string_view text);

    static SubscriptionId Subscribe(Subscriber subscriber);
    static void Unsubscribe(SubscriptionId id);

    // Where printed lines go: `kind` is the kind's name ("Error", ..., "Debug"). The default
    // writes "HH:MM:SS.mmm [Kind] text" to standard error; a program may install another
    // printer (dated lines, a log file: SpdlogSink). An empty printer restores the default.
    using Printer = std::function<void(std::string_view kind, std::string_view text)>;
    static void SetPrinter(Printer printer);

    static void SetLevel(LogLevel level);
    static LogLevel Level();
    // Parses "silent", "error", "warning", "info" or "debug".
    static bool ParseLevel(std::string_view name, LogLevel& out);
};
