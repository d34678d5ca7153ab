/*
 * Builds a spdlog logger with a standard error sink and an optional rotating file sink, then
 * installs a Log printer that writes through it. The logger lives in a function-local static that
 * the printer reads on each call, so installing again simply replaces it. The sinks are the
 * single-threaded kind, in keeping with the log's main-thread rule.
 */
#include "platform/log/SpdlogSink.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <vector>

#include "platform/log/Log.h"

namespace {

std::shared_ptr<spdlog::logger>& Logger() {
    static std::shared_ptr<spdlog::logger> logger;
    return logger;
}

}  // namespace

bool SpdlogSink::Install(const std::string& logFile, std::size_t maxFileBytes, std::size_t maxFiles, std::string& error) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_st>());
    bool ok = true;
    if (!logFile.empty()) {
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_st>(logFile, maxFileBytes, maxFiles));
        } catch (const spdlog::spdlog_ex& e) {
            error = e.what();
            ok = false;
        }
    }
    auto logger = std::make_shared<spdlog::logger>("korvo", sinks.begin(), sinks.end());
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %v", spdlog::pattern_time_type::utc);
    logger->set_level(spdlog::level::trace);
    // Every line is flushed at once, so the last ones before a crash are not left in a buffer.
    logger->flush_on(spdlog::level::trace);
    Logger() = logger;
    Log::SetPrinter([](std::string_view kind, std::string_view text) {
        // The text is passed as an argument, so braces inside it are not read as format fields.
        if (auto& l = Logger()) l->info("[{}] {}", kind, text);
    });
    return ok;
}

void SpdlogSink::Uninstall() {
    // The printer goes first, so later messages no longer look for the logger.
    Log::SetPrinter({});
    if (auto& l = Logger()) l->flush();
    Logger().reset();
}
