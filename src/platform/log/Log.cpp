/*
 * Prints log messages and passes them on to subscribers. The kind helpers lead to Write, which
 * hands each message to Deliver; that prints it if the level allows and then calls the
 * subscribers. Messages written during a delivery are queued and sent afterwards in order. All of
 * it shares one LogState, which has no locking.
 */
#include "platform/log/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <vector>
#include <map>
#include <set>
#include <string>

namespace {

struct LogState {
    LogLevel level = LogLevel::Info;
    std::map<Log::SubscriptionId, Log::Subscriber> subscribers;
    Log::SubscriptionId nextId = 1;
    // The transparent comparator lets ErrorOnce look up a string_view without building a string.
    std::set<std::string, std::less<>> reportedOnce;
    bool delivering = false;
    // Owns copies of the text, since the caller's views may be gone by the time the message is
    // delivered.
    struct Pending {
        LogKind kind;
        std::string text;
        std::string stack;
    };
    std::deque<Pending> pending;
    Log::Printer printer;
};

LogState& State() {
    // Built on first use, so code that logs during static initialisation finds it ready.
    static LogState state;
    return state;
}

// Gives the lowest level at which a kind is printed; assertions and exceptions count as errors.
LogLevel LevelOf(LogKind kind) {
    switch (kind) {
        case LogKind::Error:
        case LogKind::Assert:
        case LogKind::Exception: return LogLevel::Error;
        case LogKind::Warning: return LogLevel::Warning;
        case LogKind::Log: return LogLevel::Info;
    }
    return LogLevel::Info;
}

LogState& State();

void PrintLine(const char* kindName, std::string_view text) {
    if (const Log::Printer& printer = State().printer) {
        printer(kindName, text);
        return;
    }
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "%s [%s] %.*s\n", stamp, kindName, static_cast<int>(text.size()), text.data());
}

void Deliver(LogKind kind, std::string_view text, std::string_view stack) {
    LogState& s = State();
    // Levels grow from Silent to Debug, so at Warning an error prints and a plain log message does
    // not. The level limits only printing: subscribers below receive every message.
    if (LevelOf(kind) <= s.level && s.level != LogLevel::Silent) {
        PrintLine(LogKindName(kind), text);
        if (!stack.empty()) PrintLine(LogKindName(kind), stack);
    }
    const LogMessage message{kind, text, stack};
    // Copy the ids so that a subscriber may unsubscribe itself or others while delivering.
    std::vector<Log::SubscriptionId> ids;
    ids.reserve(s.subscribers.size());
    for (auto& [id, fn] : s.subscribers) ids.push_back(id);
    for (auto id : ids) {
        // Looked up afresh for each id, so a subscriber removed by an earlier callback is skipped.
        // One added during delivery is not in the copied ids and starts with the next message.
        auto it = s.subscribers.find(id);
        if (it != s.subscribers.end()) {
            // The copy keeps the function alive while it runs, even if it unsubscribes itself and
            // so erases the map entry.
            auto fn = it->second;
            fn(message);
        }
    }
}

}  // namespace

const char* LogKindName(LogKind kind) {
    switch (kind) {
        case LogKind::Error: return "Error";
        case LogKind::Assert: return "Assert";
        case LogKind::Warning: return "Warning";
        case LogKind::Log: return "Log";
        case LogKind::Exception: return "Exception";
    }
    return "Log";
}

void Log::Write(LogKind kind, std::string_view text, std::string_view stackTrace) {
    LogState& s = State();
    // A subscriber that logs ends up here, which avoids recursion and lets every subscriber see
    // the current message before the new one.
    if (s.delivering) {
        s.pending.push_back({kind, std::string(text), std::string(stackTrace)});
        return;
    }
    s.delivering = true;
    Deliver(kind, text, stackTrace);
    // Delivering may queue further messages, so the loop runs until none are left; a subscriber
    // that logs in answer to every message would keep it going forever.
    while (!s.pending.empty()) {
        auto next = std::move(s.pending.front());
        s.pending.pop_front();
        Deliver(next.kind, next.text, next.stack);
    }
    s.delivering = false;
}

void Log::Info(std::string_view text) { Write(LogKind::Log, text); }
void Log::Warning(std::string_view text) { Write(LogKind::Warning, text); }
void Log::Error(std::string_view text) { Write(LogKind::Error, text); }
void Log::Assert(std::string_view text) { Write(LogKind::Assert, text); }
void Log::Exception(std::string_view text, std::string_view stackTrace) {
    Write(LogKind::Exception, text, stackTrace);
}

void Log::SetPrinter(Printer printer) { State().printer = std::move(printer); }

void Log::Debug(std::string_view text) {
    if (State().level >= LogLevel::Debug) PrintLine("Debug", text);
}

void Log::ErrorOnce(std::string_view key, std::string_view text) {
    auto& reported = State().reportedOnce;
    if (reported.find(key) != reported.end()) return;
    // Recorded before the report, so a subscriber that reports the same key from its callback
    // stops at the check above.
    reported.emplace(key);
    Error(text);
}

Log::SubscriptionId Log::Subscribe(Subscriber subscriber) {
    LogState& s = State();
    // Ids start at 1 and are not reused, so an old id cannot remove a newer subscriber.
    const auto id = s.nextId++;
    s.subscribers.emplace(id, std::move(subscriber));
    return id;
}

void Log::Unsubscribe(SubscriptionId id) { State().subscribers.erase(id); }

void Log::SetLevel(LogLevel level) { State().level = level; }
LogLevel Log::Level() { return State().level; }

// Matches the exact lower-case names and leaves `out` untouched when it returns false.
bool Log::ParseLevel(std::string_view name, LogLevel& out) {
    static const std::pair<std::string_view, LogLevel> names[] = {
        {"silent", LogLevel::Silent}, {"error", LogLevel::Error}, {"warning", LogLevel::Warning},
        {"info", LogLevel::Info},     {"debug", LogLevel::Debug},
    };
    for (auto& [n, level] : names) {
        if (n == name) {
            out = level;
            return true;
        }
    }
    return false;
}
