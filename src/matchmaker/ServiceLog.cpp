/*
 * Passes messages from worker threads to the owner's thread through a bounded queue under a mutex.
 * Flush takes the whole queue at once and also refreshes the cached debug level that the workers
 * test.
 */
#include "matchmaker/ServiceLog.h"

ServiceLog::ServiceLog() : debug_(Log::Level() >= LogLevel::Debug) {}

void ServiceLog::Debug(std::string text) {
    // Skip queueing when nobody would print it.
    if (!debug_.load(std::memory_order_relaxed)) return;
    Push(LogKind::Log, std::move(text), true);
}

void ServiceLog::Push(LogKind kind, std::string text, bool debug) {
    std::lock_guard lock(mutex_);
    // A full queue keeps its older entries and only counts new ones: 10003 messages between two
    // flushes deliver 10000 and a warning that 3 were dropped.
    if (queue_.size() >= kMaxQueued) {
        ++dropped_;
        return;
    }
    queue_.push_back({kind, debug, std::move(text)});
}

std::size_t ServiceLog::Flush() {
    debug_.store(Log::Level() >= LogLevel::Debug, std::memory_order_relaxed);
    std::vector<Entry> entries;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        // Swapping keeps the lock short: the slow writing happens after it is released, and
        // messages queued meanwhile wait for the next Flush.
        entries.swap(queue_);
        dropped = dropped_;
        dropped_ = 0;
    }
    for (auto& e : entries) {
        if (e.debug)
            Log::Debug(e.text);
        else
            Log::Write(e.kind, e.text);
    }
    if (dropped > 0) Log::Warning("matchmaker: " + std::to_string(dropped) + " log messages dropped (queue full)");
    return entries.size();
}
