#include "matchmaker/MatchmakerService.h"

#include <httplib.h>

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/MatchRelay.h"
#include "matchmaker/MatchmakerApi.h"
#include "matchmaker/ServiceLog.h"

namespace {

const char* ReasonText(int status) {
    switch (status) {
        case 400: return "bad request";
        case 404: return "not found";
        case 405: return "method not allowed";
        case 413: return "body too large";
        case 414: return "URI too long";
        case 500: return "internal error";
        default: return "request failed";
    }
}

}  // namespace

struct MatchmakerService::Http {
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
};

MatchmakerService::MatchmakerService(MatchmakerSettings settings)
    : settings_(std::move(settings)), log_(std::make_unique<ServiceLog>()),
      registry_(std::make_unique<MatchRegistry>(settings_, *log_)),
      relay_(std::make_unique<MatchRelay>(settings_, *registry_, *log_)),
      api_(std::make_unique<MatchmakerApi>(settings_, *registry_)), http_(std::make_unique<Http>()) {}

MatchmakerService::~MatchmakerService() {
    Stop();
    Poll();
}

int MatchmakerService::RelayPort() const { return relay_->Port(); }
bool MatchmakerService::UsesTls() const { return http_->tls; }
MatchRelayStats MatchmakerService::RelayStats() const { return relay_->Stats(); }

std::string MatchmakerService::BaseUrl() const {
    const std::string host = settings_.bindAddress == "0.0.0.0" ? "127.0.0.1" : settings_.bindAddress;
    return std::string(http_->tls ? "https://" : "http://") + host + ":" + std::to_string(httpPort_);
}

bool MatchmakerService::Start() {
    if (running_) return true;
    if (!relay_->Open(settings_.bindAddress, settings_.relayPort)) {
        Poll();
        return false;
    }
    api_->SetRelayPort(relay_->Port());
    registry_->SetRelayWake([relay = relay_.get()] { relay->Wake(); });

    if (!settings_.certFile.empty() || !settings_.keyFile.empty()) {
        if (settings_.certFile.empty() || settings_.keyFile.empty()) {
            Log::Error("matchmaker: TLS needs both a certificate and a key");
            return false;
        }
        auto tls = std::make_unique<httplib::SSLServer>(settings_.certFile.c_str(), settings_.keyFile.c_str());
        if (!tls->is_valid()) {
            Log::Error("matchmaker: cannot load the TLS certificate \"" + settings_.certFile + "\" or key \"" +
                       settings_.keyFile + "\"");
            return false;
        }
        http_->server = std::move(tls);
        http_->tls = true;
    } else {
        http_->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *http_->server;
    const int threads = std::max(1, settings_.httpThreads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server.set_payload_max_length(settings_.maxBodyBytes);
    server.set_read_timeout(3, 0);
    server.set_write_timeout(3, 0);
    // One request per connection: requests are few (a list, a join, a heartbeat every few
    // seconds), and an idle kept-alive connection would hold Stop for its whole timeout.
    server.set_keep_alive_max_count(1);
    server.set_tcp_nodelay(true);

    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        MatchmakerApiRequest r;
        r.method = req.method;
        r.path = req.path;
        for (const auto& [k, v] : req.params) r.params.emplace_back(k, v);
        r.body = req.body;
        r.remoteAddress = req.remote_addr;
        r.localAddress = req.local_addr;
        r.hostHeader = req.get_header_value("Host");
        r.hostTokenHeader = req.get_header_value("X-Host-Token");
        const MatchmakerApiResponse answer = api_->Handle(r);
        res.status = answer.status;
        if (!answer.body.empty()) res.set_content(answer.body, "application/json");
        log_->Debug("matchmaker: " + req.method + " " + req.path + " -> " + std::to_string(answer.status) + " (" +
                    req.remote_addr + ")");
    };
    server.Get(".*", handle);
    server.Post(".*", handle);
    server.Delete(".*", handle);
    server.Put(".*", handle);
    server.Patch(".*", handle);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Errors the server raises itself (oversized body, malformed request line) get a JSON
        // body like every other error.
        if (res.body.empty())
            res.set_content(MatchmakerApi::Error(res.status, ReasonText(res.status)).body, "application/json");
    });
    server.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown exception";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log_->Error("matchmaker: " + req.method + " " + req.path + " failed: " + what);
        res.status = 500;
        res.set_content(MatchmakerApi::Error(500, "internal error").body, "application/json");
    });

    if (settings_.httpPort == 0) {
        httpPort_ = server.bind_to_any_port(settings_.bindAddress);
    } else {
        httpPort_ = server.bind_to_port(settings_.bindAddress, settings_.httpPort) ? settings_.httpPort : -1;
    }
    if (httpPort_ <= 0) {
        Log::Error("matchmaker: cannot listen on " + settings_.bindAddress + ":" + std::to_string(settings_.httpPort));
        httpPort_ = 0;
        http_->server.reset();
        return false;
    }
    stopping_ = false;
    httpThread_ = std::thread([&server] { server.listen_after_bind(); });
    // Server::stop() does nothing until the server runs: wait for it, so that a Stop right
    // after Start cannot leave the listening thread behind.
    for (int i = 0; i < 2000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    relayThread_ = std::thread([this] {
        while (!stopping_.load(std::memory_order_acquire)) relay_->PollOnce(100);
    });
    running_ = true;
    log_->Info("matchmaker: HTTP" + std::string(http_->tls ? "S" : "") + " on " + settings_.bindAddress + ":" +
               std::to_string(httpPort_) + ", relay on UDP " + settings_.bindAddress + ":" +
               std::to_string(relay_->Port()));
    Poll();
    return true;
}

void MatchmakerService::Stop() {
    if (!running_) return;
    stopping_.store(true, std::memory_order_release);
    relay_->Wake();
    http_->server->stop();
    if (httpThread_.joinable()) httpThread_.join();
    if (relayThread_.joinable()) relayThread_.join();
    running_ = false;
    log_->Info("matchmaker: stopped");
}

void MatchmakerService::Poll() { log_->Flush(); }
