#pragma once
// The service's log: its HTTP and relay threads queue messages here, and the owner's thread
// hands them to Log (which is main-thread only) by calling Flush.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/Log.h"

class ServiceLog {
public:
    // On the owner's thread (reads Log's level).
    ServiceLog();

    void Info(std::string text) { Push(LogKind::Log, std::move(text)); }
    void Warning(std::string text) { Push(LogKind::Warning, std::move(text)); }
    void Error(std::string text) { Push(LogKind::Error, std::move(text)); }
    // Standard error only, at the debug level (see Log::Debug).
    void Debug(std::string text);

    // On the owner's thread: delivers every queued message; returns how many.
    std::size_t Flush();

private:
    static constexpr std::size_t kMaxQueued = 10000;
    struct Entry {
        LogKind kind;
        bool debug;
        std::string text;
    };
    void Push(LogKind kind, std::string text, bool debug = false);

    std::mutex mutex_;
    std::vector<Entry> queue_;
    std::size_t dropped_ = 0;
    std::atomic<bool> debug_;  // Log's level, as last seen on the owner's thread
};
