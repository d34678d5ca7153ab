#pragma once
// Records every log message while alive, for tests that check what was reported.

#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Log.h"

class LogCapture {
public:
    struct Entry {
        LogKind kind;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& Entries() const { return entries_; }
    // How many messages contain `fragment` (of any kind, or of `kind`).
    int Count(std::string_view fragment) const;
    int Count(LogKind kind, std::string_view fragment = {}) const;
    bool Contains(std::string_view fragment) const { return Count(fragment) > 0; }
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
    Log::SubscriptionId id_;
};
