/*
 * Turns a parsed HTTP request into a call on the match registry, and the result into a status and
 * a JSON body. Handle picks a handler by path and method; the handler checks its fields, calls the
 * registry once and answers from what it returns. A failed check of the body travels in an
 * optional response: once a helper sets it, the handler returns it and the registry is never
 * called. Match state stays in the registry; the handlers are const and use only the settings and
 * the relay port.
 */
#include "matchmaker/MatchmakerApi.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

#include "matchmaker/MatchRegistry.h"

namespace {

using json = nlohmann::json;

// There is no default case, so a compiler with switch warnings can point out a status that lacks
// one; such a value would answer 500.
int StatusCode(MatchmakerStatus status) {
    switch (status) {
        case MatchmakerStatus::Ok: return 200;
        case MatchmakerStatus::BadRequest: return 400;
        case MatchmakerStatus::Forbidden: return 403;
        case MatchmakerStatus::NotFound: return 404;
        case MatchmakerStatus::Conflict: return 409;
        case MatchmakerStatus::TooManyRequests: return 429;
        case MatchmakerStatus::Unavailable: return 503;
    }
    return 500;
}

// Names came through the JSON parser (valid UTF-8) or from in-process callers: never let a
// stray byte turn an answer into an exception.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// For failed results only, since it builds an error body even for Ok. The retry delay is copied
// separately because Error leaves it at 0, and only a value above 0 is sent as Retry-After.
MatchmakerApiResponse FromResult(const MatchmakerResult& r) {
    MatchmakerApiResponse response = MatchmakerApi::Error(StatusCode(r.status), r.error);
    response.retryAfterSeconds = r.retryAfterSeconds;
    return response;
}

MatchmakerApiResponse NoContent() { return {204, {}}; }

// The body as a JSON object; `error` is set (and the object empty) when it is not one.
// An empty body counts as {} for routes whose fields are all optional.
json ParseObject(const std::string& body, bool emptyAllowed, std::optional<MatchmakerApiResponse>& error) {
    if (body.empty() && emptyAllowed) return json::object();
    // With exceptions switched off, bad input comes back as a discarded value instead of a throw.
    // An empty body that is not allowed also lands here and is reported as malformed JSON.
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        error = MatchmakerApi::Error(400, "malformed JSON");
        return json::object();
    }
    if (!value.is_object()) {
        error = MatchmakerApi::Error(400, "the body must be a JSON object");
        return json::object();
    }
    return value;
}

// A string field: absent gives `fallback` (or an error when required), null counts as absent.
bool StringField(const json& object, const char* key, bool required, std::string& out,
                 std::optional<MatchmakerApiResponse>& error) {
    auto it = object.find(key);
    // `out` is left untouched when the field is absent, so the caller's initial value is the
    // fallback; TokenField depends on this to keep the header's value. A false return always comes
    // with `error` set.
    if (it == object.end() || it->is_null()) {
        if (required) error = MatchmakerApi::Error(400, std::string("missing field \"") + key + "\"");
        return !required;
    }
    if (!it->is_string()) {
        error = MatchmakerApi::Error(400, std::string("field \"") + key + "\" must be a string");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// The header value seeds `text`, and a string in the body overwrites it. The field is required
// only when the header is empty: with a header and a body of {} the header's token is parsed, with
// neither the answer is 400 for a missing field.
bool TokenField(const json& object, const char* key, const std::string& headerValue, RelayToken& out,
                std::optional<MatchmakerApiResponse>& error) {
    std::string text = headerValue;
    if (!StringField(object, key, headerValue.empty(), text, error)) return false;
    if (!RelayMessage::ParseToken(text, out)) {
        error = MatchmakerApi::Error(400, std::string("field \"") + key + "\" must be 32 hex digits");
        return false;
    }
    return true;
}

// A non-negative decimal query value of at most nine digits.
bool ParseCount(const std::string& text, int& out) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int. The check on `end` rejects
    // trailing text such as "12a", and `out` keeps its old value on failure.
    if (text.empty() || text.size() > 9) return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0) return false;
    out = value;
    return true;
}

// The first of several equal keys wins. Null means absent, which differs from empty: "?page="
// yields an empty string, which ParseCount refuses. The pointer refers into the request.
const std::string* Param(const MatchmakerApiRequest& r, const char* key) {
    for (const auto& [k, v] : r.params)
        if (k == key) return &v;
    return nullptr;
}

// A Host header is the client's text: use it only when it looks like a host name.
bool PlausibleHost(const std::string& host) {
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
    });
}

}  // namespace

MatchmakerApi::MatchmakerApi(const MatchmakerSettings& settings, MatchRegistry& registry)
    : settings_(settings), registry_(registry), relayPort_(settings.relayPort) {}

MatchmakerApiResponse MatchmakerApi::Error(int status, const std::string& text) {
    return {status, Dump(json{{"error", text}})};
}

MatchmakerApiResponse MatchmakerApi::Handle(const MatchmakerApiRequest& r) const {
    // The HTTP server's parser has the same limit; this check covers requests handed in directly.
    if (r.body.size() > settings_.maxBodyBytes) return Error(413, "body too large");
    const std::string& path = r.path;
    constexpr std::string_view root = "/matches";
    if (path == root || path == "/matches/") {
        if (r.method == "POST") return Create(r);
        if (r.method == "GET") return List(r);
        return Error(405, "method not allowed");
    }
    if (path.compare(0, root.size() + 1, "/matches/") != 0) return Error(404, "not found");
    // /matches/{id} or /matches/{id}/{action}
    const std::string rest = path.substr(root.size() + 1);
    // For "/matches/ID/join", `rest` is "ID/join" and `slash` is 2, giving id "ID" and action
    // "join". A trailing slash leaves the action empty, so the path is routed like the bare id,
    // while "join/x" is an unknown action.
    const auto slash = rest.find('/');
    const std::string idText = rest.substr(0, slash);
    const std::string action = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (action != "" && action != "join" && action != "heartbeat" && action != "leave")
        return Error(404, "not found");
    const std::string wanted = action.empty() ? "DELETE" : "POST";
    // Action is checked before method and method before id: a wrong method on a malformed id
    // answers 405, not 404.
    if (r.method != wanted) return Error(405, "method not allowed");
    std::uint64_t id = 0;
    if (!RelayMessage::ParseMatchId(idText, id)) return Error(404, "unknown match");
    if (action == "join") return Join(id, r);
    if (action == "heartbeat") return Heartbeat(id, r);
    if (action == "leave") return Leave(id, r);
    return Destroy(id, r);
}

MatchmakerApiResponse MatchmakerApi::Create(const MatchmakerApiRequest& r) const {
    std::optional<MatchmakerApiResponse> error;
    const json body = ParseObject(r.body, false, error);
    if (error) return *error;
    std::string name, password;
    if (!StringField(body, "name", true, name, error) || !StringField(body, "password", false, password, error))
        return *error;
    auto size = body.find("size");
    if (size == body.end()) return Error(400, "missing field \"size\"");
    // A number written as 4.0 parses as a float and is refused, and so is null, which the other
    // fields treat as absent.
    if (!size->is_number_integer()) return Error(400, "field \"size\" must be an integer");
    // The range is checked before the cast to int: 4294967300 would otherwise narrow to 4 and
    // could pass. Unsigned values too big for long long turn negative and fail the lower bound.
    const auto sizeValue = size->get<long long>();
    if (sizeValue < 1 || sizeValue > settings_.maxMatchSize)
        return Error(400, "size must be between 1 and " + std::to_string(settings_.maxMatchSize));
    bool advertise = true;
    if (auto a = body.find("advertise"); a != body.end() && !a->is_null()) {
        if (!a->is_boolean()) return Error(400, "field \"advertise\" must be true or false");
        advertise = a->get<bool>();
    }
    std::uint64_t id = 0;
    RelayToken hostToken{};
    const auto result =
        registry_.Create(name, static_cast<int>(sizeValue), advertise, password, r.remoteAddress, id, hostToken);
    if (!result.Ok()) return FromResult(result);
    // The relay's address goes back too: the host registers its side of the match there.
    const std::string relay = RelayHostFor(r) + ":" + std::to_string(relayPort_);
    return {201, Dump({{"id", RelayMessage::FormatMatchId(id)},
                       {"hostToken", RelayMessage::FormatToken(hostToken)},
                       {"relay", relay}})};
}

MatchmakerApiResponse MatchmakerApi::List(const MatchmakerApiRequest& r) const {
    MatchListQuery query;
    query.pageSize = settings_.defaultPageSize;
    if (const auto* page = Param(r, "page"); page && !ParseCount(*page, query.page))
        return Error(400, "page must be a whole number of 0 or more");
    if (const auto* pageSize = Param(r, "pageSize"); pageSize && (!ParseCount(*pageSize, query.pageSize) ||
                                                                  query.pageSize < 1))
        return Error(400, "pageSize must be a whole number of 1 or more");
    if (const auto* filter = Param(r, "filter")) query.filter = *filter;
    if (const auto* priv = Param(r, "private")) {
        if (*priv == "1" || *priv == "true")
            query.includePrivate = true;
        else if (*priv == "0" || *priv == "false")
            query.includePrivate = false;
        else
            return Error(400, "private must be 1 or 0");
    }
    std::vector<MatchSummary> matches;
    const auto result = registry_.List(query, matches);
    if (!result.Ok()) return FromResult(result);
    // Starts as an array so that an empty result is sent as [] and not as null.
    json list = json::array();
    for (const auto& m : matches)
        list.push_back({{"id", m.id}, {"name", m.name}, {"size", m.size}, {"current", m.current}, {"private", m.isPrivate}});
    return {200, Dump(list)};
}

MatchmakerApiResponse MatchmakerApi::Join(std::uint64_t id, const MatchmakerApiRequest& r) const {
    std::optional<MatchmakerApiResponse> error;
    // The password is the only field and is optional, so an empty body is accepted. A missing
    // password reaches the registry as an empty string.
    const json body = ParseObject(r.body, true, error);
    if (error) return *error;
    std::string password;
    if (!StringField(body, "password", false, password, error)) return *error;
    RelayToken token{};
    const auto result = registry_.Join(id, password, r.remoteAddress, token);
    if (!result.Ok()) return FromResult(result);
    const std::string relay = RelayHostFor(r) + ":" + std::to_string(relayPort_);
    return {200, Dump({{"relay", relay}, {"token", RelayMessage::FormatToken(token)}})};
}

MatchmakerApiResponse MatchmakerApi::Heartbeat(std::uint64_t id, const MatchmakerApiRequest& r) const {
    std::optional<MatchmakerApiResponse> error;
    // An empty body is accepted only if the header carries the token; otherwise it fails as
    // malformed JSON before the field is looked at.
    const json body = ParseObject(r.body, !r.hostTokenHeader.empty(), error);
    if (error) return *error;
    RelayToken hostToken{};
    if (!TokenField(body, "hostToken", r.hostTokenHeader, hostToken, error)) return *error;
    const auto result = registry_.Heartbeat(id, hostToken);
    return result.Ok() ? NoContent() : FromResult(result);
}

MatchmakerApiResponse MatchmakerApi::Leave(std::uint64_t id, const MatchmakerApiRequest& r) const {
    std::optional<MatchmakerApiResponse> error;
    const json body = ParseObject(r.body, false, error);
    if (error) return *error;
    RelayToken token{};
    if (!TokenField(body, "token", {}, token, error)) return *error;
    const auto result = registry_.Leave(id, token);
    return result.Ok() ? NoContent() : FromResult(result);
}

MatchmakerApiResponse MatchmakerApi::Destroy(std::uint64_t id, const MatchmakerApiRequest& r) const {
    std::optional<MatchmakerApiResponse> error;
    const json body = ParseObject(r.body, !r.hostTokenHeader.empty(), error);
    if (error) return *error;
    RelayToken hostToken{};
    if (!TokenField(body, "hostToken", r.hostTokenHeader, hostToken, error)) return *error;
    const auto result = registry_.Destroy(id, hostToken);
    return result.Ok() ? NoContent() : FromResult(result);
}

// Picks the host half of the relay address: the configured public host, else the name the client
// used to reach this server, else the connection's local address, else the bind address.
// "host:8080" is cut at the colon to "host".
std::string MatchmakerApi::RelayHostFor(const MatchmakerApiRequest& r) const {
    if (!settings_.relayPublicHost.empty()) return settings_.relayPublicHost;
    std::string host = r.hostHeader;
    if (!host.empty() && host.front() == '[') {
        // Without a closing bracket, find gives npos and npos + 1 wraps to 0, so the host becomes
        // empty, fails PlausibleHost and the fallback applies.
        host = host.substr(0, host.find(']') + 1);  // "[v6]:port" -> "[v6]"
    } else if (auto colon = host.find(':'); colon != std::string::npos) {
        host.resize(colon);
    }
    if (PlausibleHost(host)) return host;
    return r.localAddress.empty() ? settings_.bindAddress : r.localAddress;
}
