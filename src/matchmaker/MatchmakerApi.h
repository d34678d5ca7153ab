#pragma once
// The matchmaker's HTTP interface, apart from the HTTP server that carries it, so every
// route answers the same from the real server and from a direct call:
//   POST   /matches              {"name", "size", "advertise", "password"} -> 201 {"id", "hostToken"}
//   GET    /matches?page=&pageSize=&filter=&private=1|0                  -> 200 [{"id", "name", "size", "current", "private"}]
//   POST   /matches/{id}/join    {"password"}                              -> 200 {"relay", "token"}
//   POST   /matches/{id}/heartbeat {"hostToken"}                           -> 204
//   POST   /matches/{id}/leave   {"token"}                                 -> 204
//   DELETE /matches/{id}         {"hostToken"} or header X-Host-Token      -> 204
// Errors are {"error": "..."} with 400 (bad JSON or fields), 403, 404, 405, 409, 429 or 503;
// the HTTP server adds 408 (request too slow), 413 (body too large) and 431 (header too large).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "matchmaker/MatchmakerSettings.h"

class MatchRegistry;

struct MatchmakerApiRequest {
    std::string method;  // "GET", "POST", "DELETE", ...
    std::string path;    // without the query
    std::vector<std::pair<std::string, std::string>> params;  // the query, decoded
    std::string body;
    std::string remoteAddress;
    std::string localAddress;     // the address the request arrived on
    std::string hostHeader;       // the request's Host header, for the relay address
    std::string hostTokenHeader;  // X-Host-Token
};

struct MatchmakerApiResponse {
    int status = 200;
    std::string body;  // JSON, empty for 204
    int retryAfterSeconds = 0;  // > 0: sent as Retry-After (with 429 and 503)
};

class MatchmakerApi {
public:
    MatchmakerApi(const MatchmakerSettings& settings, MatchRegistry& registry);

    // The relay's UDP port, told to joiners (set once the relay is bound).
    void SetRelayPort(int port) { relayPort_ = port; }
    MatchmakerApiResponse Handle(const MatchmakerApiRequest& request) const;

    static MatchmakerApiResponse Error(int status, const std::string& text);

private:
    MatchmakerApiResponse Create(const MatchmakerApiRequest& request) const;
    MatchmakerApiResponse List(const MatchmakerApiRequest& request) const;
    MatchmakerApiResponse Join(std::uint64_t id, const MatchmakerApiRequest& request) const;
    MatchmakerApiResponse Heartbeat(std::uint64_t id, const MatchmakerApiRequest& request) const;
    MatchmakerApiResponse Leave(std::uint64_t id, const MatchmakerApiRequest& request) const;
    MatchmakerApiResponse Destroy(std::uint64_t id, const MatchmakerApiRequest& request) const;
    std::string RelayHostFor(const MatchmakerApiRequest& request) const;

    MatchmakerSettings settings_;
    MatchRegistry& registry_;
    int relayPort_ = 0;
};
