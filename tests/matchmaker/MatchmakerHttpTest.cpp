// The HTTP interface over a real loopback socket, on a manual clock.
#include <httplib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/MatchmakerService.h"
#include "matchmaker/MatchmakerTestSupport.h"
#include "support/LogCapture.h"

using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Sends real HTTP requests to a matchmaker service on loopback and checks the status codes and
// JSON bodies, while time moves only by hand. A test changes settings first and then calls
// Start(), which builds the service from them and points an HTTP client at its port. The helpers
// turn each answer into a Reply, where status 0 means that none came. The HTTP client has a single
// address, so tests that need a second one, or the relay's side of a join, call the service's
// registry directly.
struct Reply {
    int status = 0;
    json body;
};

class MatchmakerHttpTest : public ::testing::Test {
protected:
    // Kept apart from SetUp() so that a test can change settings beforehand. The request helpers
    // need it to have run, as http is null until then.
    void Start() {
        service = std::make_unique<MatchmakerService>(settings);
        ASSERT_TRUE(service->Start());
        http = std::make_unique<httplib::Client>("127.0.0.1", service->HttpPort());
    }
    void TearDown() override {
        // A test may end before it has created a service, and gtest runs TearDown() even then.
        if (service) service->Poll();
    }

    // A missing answer becomes status 0, which fails a status check instead of being dereferenced.
    // An empty body, as with 204, stays JSON null. The false argument makes a malformed body a
    // discarded value rather than an exception.
    static Reply Parse(const httplib::Result& r) {
        if (!r) return {};
        Reply out{r->status, json()};
        if (!r->body.empty()) out.body = json::parse(r->body, nullptr, false);
        return out;
    }
    // Sends the text untouched, so tests can post empty or broken bodies; the json overload below
    // goes through here too.
    Reply Post(const std::string& path, const std::string& body) {
        return Parse(http->Post(path.c_str(), body, "application/json"));
    }
    Reply Post(const std::string& path, const json& body) { return Post(path, body.dump()); }
    Reply Get(const std::string& path) { return Parse(http->Get(path.c_str())); }
    // The host token can travel in the body or in a header, so both are open to the caller.
    Reply Delete(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
        return Parse(http->Delete(path.c_str(), headers, body, "application/json"));
    }

    struct Created {
        std::string id;
        std::string hostToken;
    };
    // When creation fails the test is marked failed and gets empty strings, so later requests go
    // to a path without an id.
    Created Create(const std::string& name, int size, const std::string& password = "", bool advertise = true) {
        const Reply r = Post("/matches", json{{"name", name}, {"size", size}, {"advertise", advertise}, {"password", password}});
        EXPECT_EQ(r.status, 201) << r.body.dump();
        if (r.status != 201) return {};
        return {r.body["id"].get<std::string>(), r.body["hostToken"].get<std::string>()};
    }
    Reply Join(const std::string& id, const std::string& password = "") {
        return Post("/matches/" + id + "/join", json{{"password", password}});
    }
    json List(const std::string& query = "") {
        const Reply r = Get("/matches" + query);
        EXPECT_EQ(r.status, 200) << r.body.dump();
        return r.body;
    }
    // Keeps the order of the list, so comparing names also checks the sorting.
    static std::vector<std::string> Names(const json& list) {
        std::vector<std::string> names;
        for (const auto& m : list) names.push_back(m["name"].get<std::string>());
        return names;
    }
    // Looks at one page only and returns null for a match that is not on it. Tests read null as
    // gone, which holds only for an advertised match in a short list.
    json Find(const std::string& id) {
        for (const auto& m : List("?pageSize=100")) if (m["id"] == id) return m;
        return json();
    }

    // settings takes the clock when it is initialized, so the clock comes first; it also outlives
    // the service and the HTTP client declared below.
    ManualClock clock;
    MatchmakerSettings settings = TestSettings(clock);
    std::unique_ptr<MatchmakerService> service;
    std::unique_ptr<httplib::Client> http;
};

TEST_F(MatchmakerHttpTest, CreateListJoinLeaveDestroy) {
    Start();
    const Created match = Create("Alpha", 3);
    // The id is a 64-bit number in hex, so 64 / 4 gives 16 digits, leading zeros included. The
    // tokens are twice as long.
    EXPECT_EQ(match.id.size(), 16u);
    EXPECT_EQ(match.hostToken.size(), 32u);

    json entry = Find(match.id);
    ASSERT_TRUE(entry.is_object());
    // The whole object is compared, so a missing field fails, and so does an extra one such as a
    // token shown to everybody. The count starts at 1 because the host takes a seat.
    EXPECT_EQ(entry, (json{{"id", match.id}, {"name", "Alpha"}, {"size", 3}, {"current", 1}, {"private", false}}));

    const Reply joined = Join(match.id);
    ASSERT_EQ(joined.status, 200) << joined.body.dump();
    EXPECT_EQ(joined.body["relay"], "127.0.0.1:" + std::to_string(service->RelayPort()));
    const std::string token = joined.body["token"];
    EXPECT_EQ(token.size(), 32u);
    // A joiner holding the host's token could destroy the match, so the two must differ.
    EXPECT_NE(token, match.hostToken);
    EXPECT_EQ(Find(match.id)["current"], 2);

    EXPECT_EQ(Post("/matches/" + match.id + "/leave", json{{"token", token}}).status, 204);
    EXPECT_EQ(Find(match.id)["current"], 1);
    // A token leaves once.
    EXPECT_EQ(Post("/matches/" + match.id + "/leave", json{{"token", token}}).status, 403);

    EXPECT_EQ(Delete("/matches/" + match.id, json{{"hostToken", match.hostToken}}.dump()).status, 204);
    EXPECT_TRUE(List().empty());
}

TEST_F(MatchmakerHttpTest, FiltersPagesAndPrivacy) {
    settings.maxPageSize = 3;
    Start();
    Create("Desert Fox", 4);
    Create("desert storm", 4, "pw");
    Create("Arctic", 4);
    Create("Hidden desert", 4, "", false);  // not advertised: never listed
    Create("Jungle", 4);

    // The filter ignores case and matches anywhere in the name. "Hidden desert" would match as
    // well, and its absence shows that advertise is respected.
    EXPECT_EQ(Names(List("?filter=DESERT")), (std::vector<std::string>{"Desert Fox", "desert storm"}));
    EXPECT_EQ(Names(List("?filter=desert&private=0")), (std::vector<std::string>{"Desert Fox"}));
    EXPECT_EQ(Names(List("?private=0")), (std::vector<std::string>{"Desert Fox", "Arctic", "Jungle"}));
    EXPECT_EQ(List("?filter=storm&private=1")[0]["private"], true);
    EXPECT_TRUE(List("?filter=nowhere").empty());

    // Pages in creation order; the page size is capped by the settings.
    EXPECT_EQ(Names(List("?pageSize=2&page=0")), (std::vector<std::string>{"Desert Fox", "desert storm"}));
    EXPECT_EQ(Names(List("?pageSize=2&page=1")), (std::vector<std::string>{"Arctic", "Jungle"}));
    // Four matches are listed, so pages of 2 end at page 1. A page past the end is an empty list
    // and not an error.
    EXPECT_TRUE(List("?pageSize=2&page=2").empty());
    // The cap of 3 splits the four listed matches into 3 and 1. The next line shows that the
    // capped size also sets where a page begins: counted in steps of 1000, page 1 would be empty.
    EXPECT_EQ(List("?pageSize=1000").size(), 3u);
    EXPECT_EQ(List("?pageSize=1000&page=1").size(), 1u);
}

TEST_F(MatchmakerHttpTest, PasswordDecidesTheJoin) {
    Start();
    const Created secret = Create("Vault", 4, "open sesame");
    const Created open = Create("Lobby", 4);
    EXPECT_EQ(Join(secret.id, "open sesame").status, 200);
    // Only a trailing space differs, so the password must be compared exactly and not trimmed.
    const Reply wrong = Join(secret.id, "open sesame ");
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.body, (json{{"error", "wrong password"}}));
    // std::string() picks the overload that sends raw text; an empty literal could convert to
    // either one and would not compile.
    EXPECT_EQ(Post("/matches/" + secret.id + "/join", std::string()).status, 403);  // no password at all
    EXPECT_EQ(Join(open.id, "anything").status, 200);                           // a public match has none
    // The host and the one right password make 2: refused joins take no seat.
    EXPECT_EQ(Find(secret.id)["current"], 2);
}

TEST_F(MatchmakerHttpTest, PasswordsNeverReachTheLog) {
    Start();
    LogCapture log;
    const Created secret = Create("Vault", 4, "hunter2-secret");
    // The wrong guess is looked for in the log too, since a mistyped password can be close to the
    // real one.
    Join(secret.id, "guess-wrong-pw");
    Join(secret.id, "hunter2-secret");
    service->Poll();
    // Proves that the capture works and that the refusal was logged; with an empty log the loop
    // below would check nothing.
    EXPECT_TRUE(log.Contains("wrong password for match " + secret.id));
    for (const auto& e : log.Entries()) {
        EXPECT_EQ(e.text.find("hunter2"), std::string::npos) << e.text;
        EXPECT_EQ(e.text.find("guess-wrong"), std::string::npos) << e.text;
    }
}

TEST_F(MatchmakerHttpTest, WrongPasswordsAreRateLimitedPerAddress) {
    settings.passwordAttemptBurst = 3;
    settings.passwordAttemptRefill = 10s;
    Start();
    const Created secret = Create("Vault", 8, "right");
    // The three wrong guesses use up the burst of 3, and the clock stands still, so nothing is
    // refilled before the next try.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Join(secret.id, "wrong").status, 403);
    // Out of attempts: even the right password waits.
    const Reply limited = Join(secret.id, "right");
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(limited.body["error"].is_string());
    // Another address still has its own attempts.
    std::uint64_t id = 0;
    ASSERT_TRUE(RelayMessage::ParseMatchId(secret.id, id));
    RelayToken token{};
    // Goes to the registry because every request of the HTTP client comes from the same address.
    // The match and the password are those just refused, so only the address makes the difference.
    EXPECT_TRUE(service->Registry().Join(id, "right", "192.0.2.7", token).Ok());

    clock.Advance(10s);  // one attempt back
    EXPECT_EQ(Join(secret.id, "right").status, 200);
    // A right password gives its attempt back: the next wrong one is still judged, not limited.
    EXPECT_EQ(Join(secret.id, "wrong").status, 403);
    // The attempts left were 1 after the 10 s, still 1 after the right password and 0 after the
    // wrong one, so this one is not judged.
    EXPECT_EQ(Join(secret.id, "wrong").status, 429);
}

TEST_F(MatchmakerHttpTest, FullMatchRefusesUntilSomeoneLeaves) {
    Start();
    const Created match = Create("Duel", 2);  // the host and one more
    const Reply first = Join(match.id);
    ASSERT_EQ(first.status, 200);
    std::uint64_t id = 0;
    RelayToken token{};
    ASSERT_TRUE(RelayMessage::ParseMatchId(match.id, id));
    ASSERT_TRUE(RelayMessage::ParseToken(first.body["token"].get<std::string>(), token));
    // Marks the first token as used, with nullopt meaning no refusal. Without this the seat would
    // be held by an unused token, which a new join from the same address replaces, and the next
    // join would not find the match full.
    ASSERT_EQ(service->Registry().RedeemJoinToken(id, token, 0), std::nullopt);  // at the relay
    const Reply full = Join(match.id);
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(full.body, (json{{"error", "match is full"}}));
    // Leaving works with a token already used at the relay, and it frees the seat at once.
    EXPECT_EQ(Post("/matches/" + match.id + "/leave", json{{"token", first.body["token"]}}).status, 204);
    EXPECT_EQ(Join(match.id).status, 200);
    // The smallest size is 1, a match with room for its host alone.
    EXPECT_EQ(Create("Solo", 1).id.size(), 16u);
}

TEST_F(MatchmakerHttpTest, MatchWithoutHeartbeatsIsDropped) {
    settings.heartbeatTimeout = 15s;
    Start();
    const Created match = Create("Alive", 4);
    const json beat = {{"hostToken", match.hostToken}};
    // The heartbeat at 10 s restarts the count. The check after the next 15 s is 25 s after
    // creation, beyond the timeout, so the match can be there only because of that heartbeat.
    clock.Advance(10s);
    EXPECT_EQ(Post("/matches/" + match.id + "/heartbeat", beat).status, 204);
    clock.Advance(15s);  // exactly the timeout since the last heartbeat: still there
    EXPECT_TRUE(Find(match.id).is_object());
    // One millisecond more passes the limit. The test does not call Poll(), so the expiry has to
    // show in the answers by itself.
    clock.Advance(1ms);
    EXPECT_TRUE(Find(match.id).is_null());
    // A late heartbeat does not bring the match back; the host has to create a new one.
    EXPECT_EQ(Post("/matches/" + match.id + "/heartbeat", beat).status, 404);
    EXPECT_EQ(Join(match.id).status, 404);
}

TEST_F(MatchmakerHttpTest, UnusedJoinTokenGivesItsSeatBack) {
    settings.joinTokenLifetime = 30s;
    settings.joinTokenGrace = 3s;
    Start();
    const Created match = Create("Seats", 2);
    std::uint64_t id = 0;
    ASSERT_TRUE(RelayMessage::ParseMatchId(match.id, id));
    RelayToken other{};
    const Reply first = Join(match.id);
    ASSERT_EQ(first.status, 200);
    // Its seat is held for a moment, then whoever needs it may take it.
    const MatchmakerResult busy = service->Registry().Join(id, "", "192.0.2.7", other);
    EXPECT_EQ(busy.status, MatchmakerStatus::TooManyRequests);
    // The clock has not moved since the first join, so the wait named is the whole grace of 3 s.
    EXPECT_EQ(busy.retryAfterSeconds, 3);
    clock.Advance(3s);
    Post("/matches/" + match.id + "/heartbeat", json{{"hostToken", match.hostToken}});
    EXPECT_TRUE(service->Registry().Join(id, "", "192.0.2.7", other).Ok());
    RelayToken replaced{};
    ASSERT_TRUE(RelayMessage::ParseToken(first.body["token"].get<std::string>(), replaced));
    // The first token is only 3 s into its 30 s lifetime, so it is refused because its seat was
    // given away and not because of its age.
    EXPECT_EQ(service->Registry().RedeemJoinToken(id, replaced, 0), RelayRefusal::TokenExpired);

    // Never used at the relay: its seat comes back once its lifetime is over.
    clock.Advance(14s);
    Post("/matches/" + match.id + "/heartbeat", json{{"hostToken", match.hostToken}});
    clock.Advance(14s);
    Post("/matches/" + match.id + "/heartbeat", json{{"hostToken", match.hostToken}});
    clock.Advance(3s);  // 31 s since that join
    // Down from 2, the host and the expired join, to the host alone.
    EXPECT_EQ(Find(match.id)["current"], 1);
    EXPECT_EQ(Join(match.id).status, 200);
}

TEST_F(MatchmakerHttpTest, HostTokenGuardsHeartbeatAndDestroy) {
    Start();
    const Created match = Create("Guarded", 4);
    const Created other = Create("Other", 4);
    const std::string path = "/matches/" + match.id;
    // The other match's token is genuine and well formed, so 403 shows that a token counts only
    // for its own match. A malformed one would get 400.
    EXPECT_EQ(Post(path + "/heartbeat", json{{"hostToken", other.hostToken}}).status, 403);
    EXPECT_EQ(Delete(path, json{{"hostToken", other.hostToken}}.dump()).status, 403);
    // Joined before the match ends, to have a real player token for the leave request below.
    const Reply joined = Join(match.id);
    // The header form, for clients that send no body with DELETE.
    EXPECT_EQ(Delete(path, "", {{"X-Host-Token", match.hostToken}}).status, 204);
    // Everything about an ended match is refused.
    EXPECT_EQ(Post(path + "/heartbeat", json{{"hostToken", match.hostToken}}).status, 404);
    // The token was valid while the match lived, so 404 and not 403 means that the missing match
    // decides the answer.
    EXPECT_EQ(Post(path + "/leave", json{{"token", joined.body["token"]}}).status, 404);
    EXPECT_EQ(Delete(path, json{{"hostToken", match.hostToken}}.dump()).status, 404);
    EXPECT_EQ(Join(match.id).status, 404);
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"Other"}));
}

TEST_F(MatchmakerHttpTest, LimitsOnMatchCount) {
    settings.maxMatches = 3;
    settings.maxMatchesPerAddress = 2;
    Start();
    Create("one", 2);
    Create("two", 2);
    // Two of the three places are taken, so only the share of 2 per address can refuse this one.
    EXPECT_EQ(Post("/matches", json{{"name", "three"}, {"size", 2}}).status, 429);  // this address's share
    std::uint64_t id = 0;
    RelayToken token{};
    // A different address takes the third and last place, which a share of 2 does not prevent.
    EXPECT_TRUE(service->Registry().Create("three", 2, true, "", "192.0.2.1", id, token).Ok());
    // This address owns no match yet, so the refusal can come only from the total.
    EXPECT_EQ(service->Registry().Create("four", 2, true, "", "192.0.2.2", id, token).status,
              MatchmakerStatus::Unavailable);
}

TEST_F(MatchmakerHttpTest, BadRequestsGetFittingErrors) {
    // Small enough for the 600-character name below to exceed it, while the other bodies stay
    // under it and reach the checks on their fields.
    settings.maxBodyBytes = 512;
    Start();
    // A real match is needed for the paths built from m: with an unknown id the cases expecting
    // 400 would get 404.
    const Created match = Create("Target", 4);
    const std::string m = "/matches/" + match.id;
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        int status;
    };
    // Each row has one expected status. The oversized body also lacks a size, yet it expects 413,
    // so the length is checked before the fields. The size 18446744073709551615 is 2^64 - 1, which
    // turns into -1 when cut to a signed integer, so it must be refused and not wrapped; likewise
    // 4.5 must not be rounded.
    const std::vector<Case> cases = {
        {"POST", "/matches", "not json", 400},
        {"POST", "/matches", "[1, 2]", 400},
        {"POST", "/matches", "", 400},
        {"POST", "/matches", R"({"size": 4})", 400},
        {"POST", "/matches", R"({"name": 5, "size": 4})", 400},
        {"POST", "/matches", R"({"name": "a", "size": "4"})", 400},
        {"POST", "/matches", R"({"name": "a", "size": 4.5})", 400},
        {"POST", "/matches", R"({"name": "a", "size": 0})", 400},
        {"POST", "/matches", R"({"name": "a", "size": 100000})", 400},
        {"POST", "/matches", R"({"name": "a", "size": 18446744073709551615})", 400},
        {"POST", "/matches", R"({"name": "", "size": 4})", 400},
        {"POST", "/matches", R"({"name": ")" + std::string(65, 'x') + R"(", "size": 4})", 400},
        {"POST", "/matches", R"({"name": "tab\there", "size": 4})", 400},
        {"POST", "/matches", "{\"name\": \"\xC3\x28\", \"size\": 4}", 400},  // not UTF-8
        {"POST", "/matches", R"({"name": "a", "size": 4, "advertise": "yes"})", 400},
        {"POST", "/matches", R"({"name": "a", "size": 4, "password": 7})", 400},
        {"POST", "/matches", R"({"name": "a", "size": 4, "password": ")" + std::string(129, 'p') + "\"}", 400},
        {"POST", "/matches", R"({"name": ")" + std::string(600, 'x') + "\"}", 413},
        {"GET", "/matches?page=-1", "", 400},
        {"GET", "/matches?page=abc", "", 400},
        {"GET", "/matches?page=99999999999", "", 400},
        {"GET", "/matches?pageSize=0", "", 400},
        {"GET", "/matches?private=2", "", 400},
        {"GET", "/matches?filter=" + std::string(65, 'f'), "", 400},
        {"POST", "/matches/xyz/join", "{}", 404},
        {"POST", "/matches/00000000000000aa/join", "{}", 404},
        {"POST", m + "/join", R"({"password": ["x"]})", 400},
        {"POST", m + "/join", "{", 400},
        {"GET", m + "/join", "", 405},
        {"DELETE", "/matches", "", 405},
        {"POST", m + "/heartbeat", R"({"hostToken": "abc"})", 400},
        {"POST", m + "/heartbeat", "{}", 400},
        {"POST", m + "/leave", "{}", 400},
        {"POST", m + "/leave", R"({"token": "zz000000000000000000000000000000"})", 400},
        {"POST", m + "/explode", "{}", 404},
        {"GET", "/elsewhere", "", 404},
    };
    for (const Case& c : cases) {
        // Wrapping the literal in std::string compares the text; two char pointers would be
        // compared by address.
        httplib::Result r = c.method == std::string("GET")    ? http->Get(c.path.c_str())
                            : c.method == std::string("POST") ? http->Post(c.path.c_str(), c.body, "application/json")
                                                              : http->Delete(c.path.c_str(), c.body, "application/json");
        ASSERT_TRUE(r) << c.method << " " << c.path;
        EXPECT_EQ(r->status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80);
        // Parsed without exceptions, so a body that is not JSON fails the next check with its text
        // shown and the remaining cases still run.
        const json body = json::parse(r->body, nullptr, false);
        // An error body has exactly one field, a string, so clients can read every refusal in the
        // table the same way.
        EXPECT_TRUE(body.is_object() && body.size() == 1 && body.contains("error") && body["error"].is_string())
            << c.method << " " << c.path << ": " << r->body;
    }
    // Nothing above created or changed a match.
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"Target"}));
    EXPECT_EQ(Find(match.id)["current"], 1);
}

TEST_F(MatchmakerHttpTest, ServesHttpsWithACertificate) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("korvo-mm-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const TestCertificate cert = TestCertificate::Create(dir.string());
    settings.certFile = cert.certFile;
    settings.keyFile = cert.keyFile;
    // Built here and not through Start(), which would set up a plain HTTP client for a port that
    // speaks TLS.
    service = std::make_unique<MatchmakerService>(settings);
    ASSERT_TRUE(service->Start());
    EXPECT_TRUE(service->UsesTls());

    httplib::Client tls("https://localhost:" + std::to_string(service->HttpPort()));
    // The certificate is its own authority here, so verification can stay on. It must also be
    // valid for localhost, the name in the URL.
    tls.set_ca_cert_path(cert.certFile);
    tls.enable_server_certificate_verification(true);
    auto created = tls.Post("/matches", R"({"name": "Secure", "size": 2})", "application/json");
    ASSERT_TRUE(created) << httplib::to_string(created.error());
    EXPECT_EQ(created->status, 201);

    // Unreadable files: the service refuses to start rather than serve plain HTTP.
    MatchmakerSettings broken = settings;
    broken.keyFile = (dir / "missing.pem").string();
    MatchmakerService unstartable(broken);
    LogCapture log;
    EXPECT_FALSE(unstartable.Start());
    EXPECT_TRUE(log.Contains("cannot load the TLS certificate"));

    httplib::Client plain("127.0.0.1", service->HttpPort());
    // A TLS port may leave a plain request unanswered, so the wait is limited to 2 s.
    plain.set_read_timeout(2, 0);
    auto refused = plain.Get("/matches");
    // Whether the connection fails or an error comes back does not matter, as long as the list is
    // not served without TLS.
    EXPECT_TRUE(!refused || refused->status != 200);
    std::filesystem::remove_all(dir);
}

}  // namespace
