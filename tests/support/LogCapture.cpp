/*
 * Collects copies of log messages from construction to destruction and counts those that contain a
 * given text.
 */
#include "support/LogCapture.h"

LogCapture::LogCapture() {
    id_ = Log::Subscribe([this](const LogMessage& m) { entries_.push_back({m.kind, std::string(m.text)}); });
}

// The subscribed callback holds this object's address, so it must not outlive it.
LogCapture::~LogCapture() { Log::Unsubscribe(id_); }

int LogCapture::Count(std::string_view fragment) const {
    int n = 0;
    for (auto& e : entries_)
        if (e.text.find(fragment) != std::string::npos) ++n;
    return n;
}

int LogCapture::Count(LogKind kind, std::string_view fragment) const {
    int n = 0;
    for (auto& e : entries_)
        if (e.kind == kind && e.text.find(fragment) != std::string::npos) ++n;
    return n;
}
