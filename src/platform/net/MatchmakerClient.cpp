/*
 * Turns matchmaking calls into HTTP requests made on one worker thread and hands the outcomes back
 * as events. A call builds a Job, Submit numbers and checks it, and the worker's Run takes it from
 * the queue, performs it, interprets the reply and files an event in done. Poll collects those
 * events on the owner's thread and calls the handler. Refused requests take the same way back
 * through done, so callers learn of failure in one place. The worker's mutex guards the queue, the
 * finished events and the stop flag, and is not held during a request.
 */
#include "platform/net/MatchmakerClient.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/log/Log.h"
#include "platform/net/RelayMessage.h"

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxListed = 1000;
constexpr std::size_t kMaxText = 512;

// Keeps letters, digits and "-_.~" and writes other bytes as % and two hex digits, so a space
// becomes %20. The loop variable is unsigned because a negative char would make c >> 4 an index
// outside the digits table.
std::string PercentEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

// dump() replaces invalid UTF-8 instead of throwing; the service checks the rest.
std::string Body(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Uses the relay's own parser for the verdict and drops the parsed value, so both places accept
// the same ids.
bool ValidMatchId(const std::string& id) {
    std::uint64_t unused = 0;
    return RelayMessage::ParseMatchId(id, unused);
}

bool ValidToken(const std::string& token) {
    RelayToken unused{};
    return RelayMessage::ParseToken(token, unused);
}

// A string member of at most `limit` bytes.
bool GetString(const json& object, const char* key, std::size_t limit, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    const auto& s = it->get_ref<const std::string&>();
    if (s.size() > limit) return false;
    out = s;
    return true;
}

// Reads the number as long long and checks the range before narrowing, so 3000000000 is refused
// instead of wrapping to a negative int. A number written with a fraction, such as 4.0, is not an
// integer here and is refused too.
bool GetInt(const json& object, const char* key, int low, int high, int& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return false;
    const auto v = it->get<long long>();
    if (v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// Answers "busy, try again" (503 with Retry-After, or 429 asking for at most kMaxBusyWait)
// are retried this many times, each after the wait the service asks for, at most kMaxBusyWait.
constexpr int kBusyRetries = 3;
// Together with kBusyRetries this limits the added waiting to 3 x 2 s = 6 s per request, during
// which later requests stay queued.
constexpr std::chrono::milliseconds kMaxBusyWait{2000};

}  // namespace

// One request on its way to the worker. The calls below fill it by position, so the member order
// matters; they leave request at 0 for Submit to set. matchId is copied into the event, so the
// handler can tell which match an answer concerns.
struct MatchmakerClient::Job {
    MatchmakerRequestKind kind;
    std::uint32_t request = 0;
    std::string method;
    std::string path;
    std::string body;
    std::string matchId;
};

struct MatchmakerClient::Worker {
    // The thread starts in the constructor body, not in the initializer list: by then the mutex,
    // queue and flag declared after it exist, and Run uses them at once.
    explicit Worker(const MatchmakerClientSettings& s) : settings(s) { thread = std::thread([this] { Run(); }); }

    // Jobs still queued are dropped without an event. The flag is set under the mutex so the
    // worker cannot miss it between testing its condition and going to sleep, and the join keeps
    // the members alive until Run has returned.
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            queue.clear();
            if (http) http->stop();  // cuts short a request in flight
        }
        wake.notify_all();
        thread.join();
    }

    void Push(Job job) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(job));
        }
        wake.notify_one();
    }

    // Called by the worker for performed jobs and by Submit, on the caller's thread, for refused
    // ones, hence the lock.
    void Finish(MatchmakerEvent event) {
        std::lock_guard lock(mutex);
        done.push_back(std::move(event));
    }

    // Swaps the whole list out, so the lock is released before Poll runs handlers and a handler
    // may submit new requests without deadlock.
    std::vector<MatchmakerEvent> TakeDone() {
        std::lock_guard lock(mutex);
        std::vector<MatchmakerEvent> out;
        out.swap(done);
        return out;
    }

    // Run removes a job before performing it, so the request in flight is not counted.
    std::size_t Queued() {
        std::lock_guard lock(mutex);
        return queue.size();
    }

    // The lock covers taking a job and creating the client, not the request itself; otherwise Push
    // and TakeDone would block the owner's thread for as long as the network does.
    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                // Tested before the queue is touched, because a stop wakes the thread with the
                // queue empty.
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
                // Created on the first job and while the mutex is held, since the destructor reads
                // this pointer under the same mutex to stop a request.
                if (!http) {
                    http = std::make_unique<httplib::Client>(settings.url);
                    const auto t = settings.timeout;
                    // The client wants seconds and microseconds: 1500 ms becomes 1 s and 500000
                    // us.
                    const auto sec = static_cast<time_t>(t.count() / 1000);
                    const auto usec = static_cast<time_t>((t.count() % 1000) * 1000);
                    http->set_connection_timeout(sec, usec);
                    http->set_read_timeout(sec, usec);
                    http->set_write_timeout(sec, usec);
                    http->set_keep_alive(true);
                    http->set_tcp_nodelay(true);
                    http->enable_server_certificate_verification(settings.verifyCertificate);
                    if (!settings.caCertFile.empty()) http->set_ca_cert_path(settings.caCertFile);
                }
            }
            Finish(Perform(job));
        }
    }

    // Performs one job and returns exactly one event, successful or not. Status stays 0 when the
    // address is bad, no answer came or the reply was too large; with any other outcome it holds
    // the last answer's status and Interpret decides.
    MatchmakerEvent Perform(const Job& job) {
        MatchmakerEvent event;
        event.kind = job.kind;
        event.request = job.request;
        event.matchId = job.matchId;
        if (!http->is_valid()) {
            event.error = "bad matchmaker address \"" + settings.url + "\"";
            return event;
        }
        httplib::Request req;
        req.method = job.method;
        req.path = job.path;
        if (!job.body.empty()) {
            req.body = job.body;
            req.set_header("Content-Type", "application/json");
        }
        std::string body;
        bool tooLarge = false;
        // Counts bytes as they arrive, so an oversized reply is cut off before it is held in
        // memory. Returning false aborts the transfer.
        req.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
            if (body.size() + length > settings.maxReplyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        };
        httplib::Response res;
        httplib::Error error = httplib::Error::Success;
        bool answered = http->send(req, res, error);
        // A busy service (503 with Retry-After, as while it checks other passwords) is asked
        // again a few times after the wait it names, capped. So is a 429 that asks for a short
        // wait only: another player behind the same address is joining at this moment (a
        // longer wait, as after wrong passwords, is the answer and goes to the caller).
        for (int retry = 0; answered && !tooLarge && (res.status == 503 || res.status == 429) && retry < kBusyRetries;
             ++retry) {
            const std::string after = res.get_header_value("Retry-After");
            int seconds = 0;
            // Accepts one to four digits, so stoi can neither throw nor overflow. With a missing
            // header or the date form of Retry-After the loop ends and the busy answer itself is
            // reported.
            if (after.empty() || after.size() > 4 || !std::all_of(after.begin(), after.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) break;
            seconds = std::stoi(after);
            // A 429 asking for 3 s is passed on at once, while a 503 asking for 30 s is retried
            // after the capped 2 s.
            if (res.status == 429 && std::chrono::seconds(seconds) > kMaxBusyWait) break;
            const auto wait = std::min<std::chrono::milliseconds>(std::chrono::seconds(seconds), kMaxBusyWait);
            {
                std::unique_lock lock(mutex);
                // Waits on the condition variable instead of sleeping, so the destructor can end
                // the pause early. A Push also signals it, but the predicate then sends the thread
                // back to waiting.
                if (wake.wait_for(lock, wait, [this] { return stopping; })) break;
            }
            // Without this the next answer would be appended to the busy one, spoiling the JSON
            // and using up the size limit.
            body.clear();
            res = httplib::Response();
            answered = http->send(req, res, error);
        }
        // Tested before answered, because the aborted transfer also makes send fail and the
        // message would then blame the connection.
        if (tooLarge) {
            event.error = "reply larger than " + std::to_string(settings.maxReplyBytes) + " bytes";
            return event;
        }
        if (!answered) {
            event.error = "no answer from " + settings.url + ": " + httplib::to_string(error);
            return event;
        }
        event.status = res.status;
        Interpret(event, body);
        return event;
    }

    // Fills the event from the status and body. Each failure path sets error and returns, leaving
    // success false; fields read before the failure may remain filled, so a handler must look at
    // success first.
    static void Interpret(MatchmakerEvent& event, const std::string& body) {
        const int status = event.status;
        const bool expectsBody = event.kind == MatchmakerRequestKind::Create ||
                                 event.kind == MatchmakerRequestKind::List || event.kind == MatchmakerRequestKind::Join;
        if (status < 200 || status >= 300) {
            // The false turns exceptions off: a body that is not JSON, such as a proxy's HTML
            // page, gives a discarded value, which is no object, and the text falls back to one
            // like "HTTP 502".
            const json value = json::parse(body, nullptr, false);
            std::string text;
            if (!value.is_object() || !GetString(value, "error", kMaxText, text)) text = "HTTP " + std::to_string(status);
            event.error = text;
            return;
        }
        // Leave, Destroy and Heartbeat succeed on any 2xx status, whatever the body holds.
        if (!expectsBody) {
            event.success = true;
            return;
        }
        const json value = json::parse(body, nullptr, false);
        if (value.is_discarded()) {
            event.error = "malformed reply: not JSON";
            return;
        }
        // The relay's "host:port" of a reply, resolved; false (with the error) when it is not one.
        const auto resolveRelay = [&event] {
            const auto address = NetAddress::Resolve(event.relay, 0);
            // Port 0 is refused because relayAddress uses it to mean that no relay was given.
            if (!address || address->port == 0) {
                event.error = "cannot resolve the relay address \"" + event.relay + "\"";
                return false;
            }
            event.relayAddress = *address;
            return true;
        };
        switch (event.kind) {
            case MatchmakerRequestKind::Create:
                // The length limits apply before the parsers see the text. The id goes straight
                // into event.matchId, which was empty for a Create.
                if (!value.is_object() || !GetString(value, "id", 16, event.matchId) || !ValidMatchId(event.matchId) ||
                    !GetString(value, "hostToken", 32, event.hostToken) || !ValidToken(event.hostToken)) {
                    event.error = "malformed reply: expected {\"id\", \"hostToken\"}";
                    return;
                }
                // The relay is optional: a host without it is reachable on its own address only.
                if (value.contains("relay")) {
                    if (!GetString(value, "relay", 260, event.relay)) {
                        event.error = "malformed reply: bad \"relay\"";
                        return;
                    }
                    if (!resolveRelay()) return;
                }
                break;
            case MatchmakerRequestKind::List:
                // The size is checked before the reserve below, so the reply cannot choose how
                // much is allocated.
                if (!value.is_array() || value.size() > kMaxListed) {
                    event.error = "malformed reply: expected a list of at most " + std::to_string(kMaxListed) + " matches";
                    return;
                }
                event.matches.reserve(value.size());
                // One bad entry fails the whole list, so a handler does not get a partial one.
                // Each good entry adds one match, so the size in the error is the zero-based index
                // of the bad entry: after three good ones it says 3.
                for (const auto& item : value) {
                    MatchmakerMatch m;
                    auto priv = item.is_object() ? item.find("private") : item.end();
                    // The order of these tests matters: the members are read once the item is
                    // known to be an object, and priv is dereferenced after the comparison with
                    // end().
                    if (!item.is_object() || !GetString(item, "id", 16, m.id) || !ValidMatchId(m.id) ||
                        !GetString(item, "name", kMaxText, m.name) || !GetInt(item, "size", 0, 1 << 20, m.size) ||
                        !GetInt(item, "current", 0, 1 << 20, m.current) || priv == item.end() || !priv->is_boolean()) {
                        event.error = "malformed reply: bad match entry " + std::to_string(event.matches.size());
                        event.matches.clear();
                        return;
                    }
                    m.isPrivate = priv->get<bool>();
                    event.matches.push_back(std::move(m));
                }
                break;
            case MatchmakerRequestKind::Join: {
                // Unlike in Create, the relay is required here.
                if (!value.is_object() || !GetString(value, "relay", 260, event.relay) ||
                    !GetString(value, "token", 32, event.token) || !ValidToken(event.token)) {
                    event.error = "malformed reply: expected {\"relay\", \"token\"}";
                    return;
                }
                if (!resolveRelay()) return;
                break;
            }
            // These kinds returned above; the cases keep the switch complete.
            case MatchmakerRequestKind::Leave:
            case MatchmakerRequestKind::Destroy:
            case MatchmakerRequestKind::Heartbeat: break;
        }
        event.success = true;
    }

    // The worker's own copy, read on its thread without the lock.
    MatchmakerClientSettings settings;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    // Holds events in the order they finished, so a refused request can overtake earlier ones that
    // are still waiting.
    std::vector<MatchmakerEvent> done;
    std::unique_ptr<httplib::Client> http;  // created, used and replaced on the worker only
    bool stopping = false;
};

// The worker is built from settings_, which therefore has to stay declared before worker_ in the
// class.
MatchmakerClient::MatchmakerClient(MatchmakerClientSettings settings)
    : settings_(std::move(settings)), worker_(std::make_unique<Worker>(settings_)) {}

// Defaulted here because deleting the Worker needs its full definition, which the header lacks. It
// blocks until the thread has ended.
MatchmakerClient::~MatchmakerClient() = default;

void MatchmakerClient::SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }

const char* MatchmakerClient::KindName(MatchmakerRequestKind kind) {
    switch (kind) {
        case MatchmakerRequestKind::Create: return "create";
        case MatchmakerRequestKind::List: return "list";
        case MatchmakerRequestKind::Join: return "join";
        case MatchmakerRequestKind::Leave: return "leave";
        case MatchmakerRequestKind::Destroy: return "destroy";
        case MatchmakerRequestKind::Heartbeat: return "heartbeat";
    }
    // Reached for a value outside the enumeration.
    return "?";
}

// Numbers the job, then queues it or refuses it. A refusal becomes a finished event instead of a
// return value, so the caller has the number before the handler sees the failure in a later Poll.
// A null token means the kind carries none to check.
std::uint32_t MatchmakerClient::Submit(Job job, const std::string* token) {
    job.request = nextRequest_++;
    // After 4294967295 the counter wraps to 0, which is skipped because callers are promised a
    // nonzero number.
    if (nextRequest_ == 0) nextRequest_ = 1;
    // Raised for refused requests too, since Poll lowers it once per event of either sort.
    ++outstanding_;
    MatchmakerEvent refused;
    refused.kind = job.kind;
    refused.request = job.request;
    refused.matchId = job.matchId;
    // A request naming a match by an id that is not one fails at once, without a round
    // trip (the id goes into the path, so it must never carry other characters).
    if (job.kind != MatchmakerRequestKind::Create && job.kind != MatchmakerRequestKind::List &&
        !ValidMatchId(job.matchId)) {
        refused.error = "bad match id \"" + job.matchId.substr(0, 32) + "\"";
    } else if (token && !ValidToken(*token)) {
        refused.error = "bad token (32 hex digits expected)";
    } else if (worker_->Queued() >= settings_.maxQueued) {
        refused.error = "too many matchmaker requests waiting";
    } else {
        // Read before the move; the job belongs to the worker afterwards.
        const auto request = job.request;
        worker_->Push(std::move(job));
        return request;
    }
    const auto request = refused.request;
    worker_->Finish(std::move(refused));
    return request;
}

std::uint32_t MatchmakerClient::CreateMatch(const std::string& name, int size, bool advertise,
                                            const std::string& password) {
    Job job{MatchmakerRequestKind::Create, 0, "POST", "/matches", {}, {}};
    job.body = Body({{"name", name}, {"size", size}, {"advertise", advertise}, {"password", password}});
    return Submit(std::move(job));
}

std::uint32_t MatchmakerClient::ListMatches(int page, int pageSize, const std::string& filter, bool includePrivate) {
    Job job{MatchmakerRequestKind::List, 0, "GET", {}, {}, {}};
    // Raises a negative page to 0 and a page size below 1 to 1; there is no upper limit here. Page
    // 0 of 20 without private matches gives "/matches?page=0&pageSize=20&private=0".
    job.path = "/matches?page=" + std::to_string(page < 0 ? 0 : page) +
               "&pageSize=" + std::to_string(pageSize < 1 ? 1 : pageSize) + "&private=" + (includePrivate ? "1" : "0");
    if (!filter.empty()) job.path += "&filter=" + PercentEncode(filter);
    return Submit(std::move(job));
}

std::uint32_t MatchmakerClient::JoinMatch(const std::string& matchId, const std::string& password) {
    // The id is put into the path unchecked, which holds because Submit refuses a malformed one
    // before the job is queued. The other calls that name a match rely on this too.
    return Submit({MatchmakerRequestKind::Join, 0, "POST", "/matches/" + matchId + "/join",
                   Body({{"password", password}}), matchId});
}

std::uint32_t MatchmakerClient::LeaveMatch(const std::string& matchId, const std::string& token) {
    // The token goes into the body and is also passed by pointer, so Submit can check its form
    // before a round trip.
    return Submit(
        {MatchmakerRequestKind::Leave, 0, "POST", "/matches/" + matchId + "/leave", Body({{"token", token}}), matchId},
        &token);
}

std::uint32_t MatchmakerClient::DestroyMatch(const std::string& matchId, const std::string& hostToken) {
    return Submit({MatchmakerRequestKind::Destroy, 0, "DELETE", "/matches/" + matchId,
                   Body({{"hostToken", hostToken}}), matchId},
                  &hostToken);
}

std::uint32_t MatchmakerClient::Heartbeat(const std::string& matchId, const std::string& hostToken) {
    return Submit({MatchmakerRequestKind::Heartbeat, 0, "POST", "/matches/" + matchId + "/heartbeat",
                   Body({{"hostToken", hostToken}}), matchId},
                  &hostToken);
}

int MatchmakerClient::Poll() {
    // Takes the events finished so far; those that finish while handlers run, including refusals
    // of requests made by a handler, wait for the next Poll.
    auto events = worker_->TakeDone();
    for (const auto& e : events) {
        // Lowered before the handler runs, so Outstanding no longer counts this request when the
        // handler asks.
        if (outstanding_ > 0) --outstanding_;
        if (!e.success)
            Log::Warning(std::string("matchmaker: ") + KindName(e.kind) + " failed" +
                         (e.status ? " (HTTP " + std::to_string(e.status) + ")" : std::string()) + ": " + e.error);
        if (handler_) handler_(e);
    }
    return static_cast<int>(events.size());
}
