/*
 * Builds the log, match registry, relay, request handler and HTTP server and runs them as one
 * unit. Requests arrive on the server's I/O threads and go through the handler to the registry,
 * which the relay, polled on its own thread, shares. Start brings the relay up before HTTP, and
 * Stop ends both. Log messages from these threads stay queued until Poll flushes them.
 */
#include "matchmaker/MatchmakerService.h"

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/MatchRelay.h"
#include "matchmaker/MatchmakerApi.h"
#include "matchmaker/MatchmakerHttpServer.h"
#include "matchmaker/ServiceLog.h"

// The initialisers depend on member declaration order: each object takes references to ones
// declared before it. The server is declared last and so destroyed first, which keeps the raw
// `api` pointer in its handler valid for as long as the server exists.
MatchmakerService::MatchmakerService(MatchmakerSettings settings)
    : settings_(std::move(settings)), log_(std::make_unique<ServiceLog>()),
      registry_(std::make_unique<MatchRegistry>(settings_, *log_)),
      relay_(std::make_unique<MatchRelay>(settings_, *registry_, *log_)),
      api_(std::make_unique<MatchmakerApi>(settings_, *registry_)),
      http_(std::make_unique<MatchmakerHttpServer>(
          settings_, *log_, [api = api_.get()](const MatchmakerApiRequest& r) { return api->Handle(r); })) {}

MatchmakerService::~MatchmakerService() {
    Stop();
    // Stop queues a last message of its own, so one more flush is needed before the log is
    // destroyed.
    Poll();
}

int MatchmakerService::RelayPort() const { return relay_->Port(); }
bool MatchmakerService::UsesTls() const { return http_->UsesTls(); }
MatchRelayStats MatchmakerService::RelayStats() const { return relay_->Stats(); }
MatchmakerHttpStats MatchmakerService::HttpStats() const { return http_->Stats(); }

std::string MatchmakerService::BaseUrl() const {
    const std::string host = settings_.bindAddress == "0.0.0.0" ? "127.0.0.1" : settings_.bindAddress;
    return std::string(http_->UsesTls() ? "https://" : "http://") + host + ":" + std::to_string(httpPort_);
}

bool MatchmakerService::Start() {
    if (running_) return true;
    if (!relay_->Open(settings_.bindAddress, settings_.relayPort)) {
        Poll();
        return false;
    }
    // The port is read back because a setting of 0 lets the system choose. This and the wake
    // callback are set before HTTP starts, so no request can run without them.
    api_->SetRelayPort(relay_->Port());
    registry_->SetRelayWake([relay = relay_.get()] { relay->Wake(); });

    if (!http_->Start()) return false;
    httpPort_ = http_->Port();
    stopping_ = false;
    relayThread_ = std::thread([this] {
        while (!stopping_.load(std::memory_order_acquire)) relay_->PollOnce(100);
    });
    running_ = true;
    log_->Info("matchmaker: HTTP" + std::string(http_->UsesTls() ? "S" : "") + " on " + settings_.bindAddress + ":" +
               std::to_string(httpPort_) + ", relay on UDP " + settings_.bindAddress + ":" +
               std::to_string(relay_->Port()));
    Poll();
    return true;
}

void MatchmakerService::Stop() {
    if (!running_) return;
    stopping_.store(true, std::memory_order_release);
    // The flag is set before the wake, so a relay loop that returns from its poll finds it and
    // exits; the join below depends on that.
    relay_->Wake();
    http_->Stop();
    if (relayThread_.joinable()) relayThread_.join();
    running_ = false;
    log_->Info("matchmaker: stopped");
}

void MatchmakerService::Poll() { log_->Flush(); }
