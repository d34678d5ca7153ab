#pragma once
// Routes the printed log lines through spdlog: dated lines on standard error
// ("YYYY-MM-DD HH:MM:SS.mmm [Kind] text", UTC) and, when a file is named, the same lines in a
// rotating log file. Only programs include this header; the log interface stays in Log.h.

#include <cstddef>
#include <string>

class SpdlogSink {
public:
    // False (with the reason in `error`) when the log file cannot be opened; standard error
    // is used in any case.
    static bool Install(const std::string& logFile, std::size_t maxFileBytes, std::size_t maxFiles, std::string& error);
    // Flushes and drops the sinks; the default printer takes over again.
    static void Uninstall();
};
