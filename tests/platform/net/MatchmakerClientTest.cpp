// The matchmaker client against a small stand-in server that answers what each case needs,
// including replies a real service would never send.
#include <httplib.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/net/MatchmakerClient.h"
#include "support/LogCapture.h"

namespace {

// Answers every GET, POST and DELETE, whatever the path, with the status and body last given to
// Reply, and remembers the last request for the test to inspect. Requests are handled on the
// server's threads while the test calls Reply and the Last functions from its own, so mutex_
// guards the four fields they share.
class StubServer {
public:
    StubServer() {
        // Sends small replies at once instead of letting TCP hold them back to merge with later
        // data.
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
        server_.Delete(".*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
        // Binding happens before the thread starts, so port_ is already final when Url() is
        // called. The system picks a free port, which lets several stubs or test runs coexist.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop() is called, hence a thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // stop() needs it
    }
    ~StubServer() {
        // stop() makes listen_after_bind return; join() before it would wait forever, and
        // destroying a thread that was not joined ends the program.
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The reply stays in force for every later request until the next call, so set it before the
    // client sends.
    void Reply(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string LastTarget() {
        std::lock_guard lock(mutex_);
        return lastTarget_;
    }
    std::string LastBody() {
        std::lock_guard lock(mutex_);
        return lastBody_;
    }

private:
    void Answer(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        // target is the raw request target with its query still percent-encoded, which is what
        // lets a test check the client's encoding.
        lastTarget_ = req.method + " " + req.target;
        lastBody_ = req.body;
        res.status = status_;
        if (!body_.empty()) res.set_content(body_, "application/json");
    }
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    std::string lastTarget_, lastBody_;
};

// Polls until one event arrives (the reply travels through a real socket and a thread).
MatchmakerEvent NextEvent(MatchmakerClient& client) {
    std::vector<MatchmakerEvent> got;
    client.SetEventHandler([&](const MatchmakerEvent& e) { got.push_back(e); });
    // Gives up after 5000 rounds of at least 1 ms, about five seconds or more, so a lost reply
    // fails the test instead of hanging it.
    for (int i = 0; i < 5000 && got.empty(); ++i) {
        client.Poll();
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Also catches two events delivered by a single Poll. On a timeout the caller gets a default
    // event, because front() on an empty vector is undefined.
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? MatchmakerEvent{} : got.front();
}

// An id and a token in a form the client accepts, 16 and 32 characters long. The tests below show
// "../../x" refused as an id and "short" as a token.
const std::string kId = "00000000000000ab";
const std::string kToken(32, 'c');

TEST(MatchmakerClient, RepliesArriveOnlyThroughPoll) {
    StubServer stub;
    stub.Reply(201, R"({"id": ")" + kId + R"(", "hostToken": ")" + kToken + R"("})");
    MatchmakerClient client(stub.Url());
    int delivered = 0;
    client.SetEventHandler([&](const MatchmakerEvent&) { ++delivered; });
    const auto request = client.CreateMatch("Fox \"den\"", 4, true, "pw");
    EXPECT_NE(request, 0u);
    // Ample time for a local reply to come in, so a delivery made outside Poll would show up in
    // the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(delivered, 0);  // finished on the worker, waiting for the main thread
    EXPECT_EQ(client.Outstanding(), 1u);
    const MatchmakerEvent e = NextEvent(client);
    EXPECT_EQ(e.request, request);
    EXPECT_EQ(e.kind, MatchmakerRequestKind::Create);
    EXPECT_TRUE(e.success) << e.error;
    EXPECT_EQ(e.status, 201);
    EXPECT_EQ(e.matchId, kId);
    EXPECT_EQ(e.hostToken, kToken);
    EXPECT_EQ(client.Outstanding(), 0u);
    EXPECT_EQ(stub.LastTarget(), "POST /matches");
    // The body is compared as text, so the order of the keys matters as well as the escaped quotes
    // in the name.
    EXPECT_EQ(stub.LastBody(), R"({"advertise":true,"name":"Fox \"den\"","password":"pw","size":4})");
}

TEST(MatchmakerClient, ListQueryIsEncodedAndEntriesRead) {
    StubServer stub;
    stub.Reply(200, R"([{"id": ")" + kId + R"(", "name": "a&b", "size": 4, "current": 2, "private": true}])");
    MatchmakerClient client(stub.Url());
    client.ListMatches(2, 10, "a&b c", false);
    const MatchmakerEvent e = NextEvent(client);
    ASSERT_TRUE(e.success) << e.error;
    // An unescaped & in the filter would start a new query parameter, so it must travel as %26,
    // and the space as %20. The final false becomes private=0.
    EXPECT_EQ(stub.LastTarget(), "GET /matches?page=2&pageSize=10&private=0&filter=a%26b%20c");
    ASSERT_EQ(e.matches.size(), 1u);
    EXPECT_EQ(e.matches[0].id, kId);
    EXPECT_EQ(e.matches[0].name, "a&b");
    EXPECT_EQ(e.matches[0].size, 4);
    EXPECT_EQ(e.matches[0].current, 2);
    EXPECT_TRUE(e.matches[0].isPrivate);
}

TEST(MatchmakerClient, JoinResolvesTheRelay) {
    StubServer stub;
    stub.Reply(200, R"({"relay": "localhost:7778", "token": ")" + kToken + R"("})");
    MatchmakerClient client(stub.Url());
    client.JoinMatch(kId, "pw");
    const MatchmakerEvent e = NextEvent(client);
    ASSERT_TRUE(e.success) << e.error;
    // The reply carries no match id, so the event must take it from the request.
    EXPECT_EQ(e.matchId, kId);
    EXPECT_EQ(e.relay, "localhost:7778");
    EXPECT_EQ(e.relayAddress, (NetAddress{0x7F000001, 7778}));
    EXPECT_EQ(e.token, kToken);
    EXPECT_EQ(stub.LastTarget(), "POST /matches/" + kId + "/join");
}

// Each row pairs a reply with a fragment of the error text it must produce. Error statuses show
// the server's own message when it is usable, as in "wrong password", and otherwise the status, as
// in "HTTP 409". Success statuses with a body of the wrong shape must fail too.
TEST(MatchmakerClient, BadRepliesBecomeFailedEvents) {
    struct Case {
        MatchmakerRequestKind kind;
        int status;
        std::string body;
        std::string error;
    };
    // An error text of 600 characters, whose row expects "HTTP 500" in the event.
    const std::string longError = R"({"error": ")" + std::string(600, 'e') + "\"}";
    const std::vector<Case> cases = {
        {MatchmakerRequestKind::Join, 403, R"({"error": "wrong password"})", "wrong password"},
        {MatchmakerRequestKind::Join, 409, "not json", "HTTP 409"},
        {MatchmakerRequestKind::Join, 500, longError, "HTTP 500"},
        {MatchmakerRequestKind::Join, 200, "{", "not JSON"},
        {MatchmakerRequestKind::Join, 200, R"({"relay": "x:1"})", "expected {\"relay\""},
        {MatchmakerRequestKind::Join, 200, R"({"relay": 5, "token": ")" + kToken + "\"}", "expected {\"relay\""},
        {MatchmakerRequestKind::Join, 200, R"({"relay": "127.0.0.1", "token": ")" + kToken + "\"}", "cannot resolve"},
        {MatchmakerRequestKind::Join, 200, R"({"relay": "127.0.0.1:1", "token": "short"})", "expected {\"relay\""},
        {MatchmakerRequestKind::Create, 201, R"({"id": "../../x", "hostToken": ")" + kToken + "\"}", "expected {\"id\""},
        {MatchmakerRequestKind::Create, 201, "[]", "expected {\"id\""},
        {MatchmakerRequestKind::List, 200, R"({"matches": []})", "list of at most"},
        {MatchmakerRequestKind::List, 200, R"([{"id": ")" + kId + R"(", "name": "a", "size": 4, "current": 1}])", "bad match entry 0"},
        {MatchmakerRequestKind::List, 200, R"([{"id": ")" + kId + R"(", "name": "a", "size": -4, "current": 1, "private": false}])", "bad match entry 0"},
        {MatchmakerRequestKind::List, 200, "[" + std::string(R"({"id": ")") + kId + R"(", "name": "a", "size": 4, "current": 1, "private": false}, 7])", "bad match entry 1"},
    };
    // One client serves all the rows, so this also checks that a bad reply does not spoil the next
    // request.
    StubServer stub;
    MatchmakerClient client(stub.Url());
    for (const Case& c : cases) {
        stub.Reply(c.status, c.body);
        // A fresh capture for each row, so the single warning expected below belongs to this reply
        // alone.
        LogCapture log;
        if (c.kind == MatchmakerRequestKind::Join) client.JoinMatch(kId, "");
        if (c.kind == MatchmakerRequestKind::Create) client.CreateMatch("m", 2, true, "");
        if (c.kind == MatchmakerRequestKind::List) client.ListMatches(0, 50, "", true);
        const MatchmakerEvent e = NextEvent(client);
        EXPECT_FALSE(e.success) << c.body;
        EXPECT_EQ(e.status, c.status) << c.body;
        EXPECT_NE(e.error.find(c.error), std::string::npos) << c.body << " -> " << e.error;
        // One bad entry discards the whole list: in the last row entry 0 is fine and entry 1 is
        // the number 7, yet no match may be handed over.
        EXPECT_TRUE(e.matches.empty());
        EXPECT_EQ(log.Count(LogKind::Warning, "matchmaker: "), 1) << c.body;
    }
}

TEST(MatchmakerClient, OversizedReplyIsCutOff) {
    StubServer stub;
    // 5002 bytes that are still valid JSON for an empty list, so only the 1024-byte limit can make
    // this fail.
    stub.Reply(200, "[" + std::string(5000, ' ') + "]");
    MatchmakerClientSettings settings(stub.Url());
    settings.maxReplyBytes = 1024;
    MatchmakerClient client(settings);
    client.ListMatches(0, 50, "", true);
    const MatchmakerEvent e = NextEvent(client);
    EXPECT_FALSE(e.success);
    EXPECT_NE(e.error.find("larger than 1024"), std::string::npos) << e.error;
}

TEST(MatchmakerClient, BadIdsFailWithoutARoundTrip) {
    StubServer stub;
    MatchmakerClient client(stub.Url());
    client.JoinMatch("../admin", "");
    MatchmakerEvent e = NextEvent(client);
    EXPECT_FALSE(e.success);
    EXPECT_EQ(e.status, 0);
    EXPECT_NE(e.error.find("bad match id"), std::string::npos);
    // The id is a good one here, so the token is what has to be refused.
    client.LeaveMatch(kId, "not-a-token");
    e = NextEvent(client);
    EXPECT_NE(e.error.find("bad token"), std::string::npos);
    EXPECT_EQ(stub.LastTarget(), "");  // nothing reached the server
}

TEST(MatchmakerClient, NoServerIsAFailedEventWithoutStatus) {
    int port = 0;
    {
        StubServer gone;  // a port that was just free, and is again
        // Searches from the end because "http:" contains a colon as well.
        port = std::stoi(gone.Url().substr(gone.Url().rfind(':') + 1));
    }
    MatchmakerClient client("http://127.0.0.1:" + std::to_string(port));
    client.Heartbeat(kId, kToken);
    const MatchmakerEvent e = NextEvent(client);
    EXPECT_FALSE(e.success);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.kind, MatchmakerRequestKind::Heartbeat);
    EXPECT_NE(e.error.find("no answer"), std::string::npos) << e.error;
}

}  // namespace
