// The matchmaker under abuse on loopback: slow and idle connections, many addresses
// (127.0.0.x) creating, joining and guessing. Other clients keep being served and each limit
// answers with its own status code. Every flood is bounded in count and time.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/MatchmakerHttpServer.h"
#include "matchmaker/MatchmakerService.h"
#include "matchmaker/MatchmakerTestSupport.h"
#include "matchmaker/TestHttpConnection.h"

using json = nlohmann::json;
using namespace std::chrono_literals;
using Response = TestHttpConnection::Response;

namespace {

// 127.0.0.2, 127.0.0.3, ... (127.0.0.1 is the well-behaved client's).
std::string Address(int i) { return "127.0.0." + std::to_string(2 + i % 250); }

class MatchmakerAbuseTest : public ::testing::Test {
protected:
    void Start() {
        service = std::make_unique<MatchmakerService>(settings);
        ASSERT_TRUE(service->Start());
        port = service->HttpPort();
    }
    void TearDown() override {
        if (service) service->Poll();
    }

    // One request on a connection of its own; empty when no answer came.
    std::optional<Response> Call(const std::string& from, const std::string& method, const std::string& path,
                                 const json& body = json()) {
        TestHttpConnection c(from, port);
        if (!c.IsOpen() || !c.Send(TestHttpConnection::Request(method, path, body.is_null() ? "" : body.dump(), true)))
            return std::nullopt;
        return c.Read();
    }
    int Status(const std::optional<Response>& r) { return r ? r->status : 0; }

    struct Created {
        std::string id;
        std::string hostToken;
    };
    Created Create(const std::string& from, const std::string& name, int size, const std::string& password = "") {
        const auto r = Call(from, "POST", "/matches", json{{"name", name}, {"size", size}, {"password", password}});
        EXPECT_EQ(Status(r), 201) << (r ? r->body : "no answer");
        if (Status(r) != 201) return {};
        const json body = json::parse(r->body);
        return {body["id"], body["hostToken"]};
    }
    std::optional<Response> Join(const std::string& from, const Created& m, const std::string& password = "") {
        return Call(from, "POST", "/matches/" + m.id + "/join", json{{"password", password}});
    }
    void Heartbeat(const Created& m) {
        EXPECT_EQ(Status(Call("127.0.0.1", "POST", "/matches/" + m.id + "/heartbeat", json{{"hostToken", m.hostToken}})),
                  204);
    }
    int Current(const Created& m) {
        const auto r = Call("127.0.0.1", "GET", "/matches?pageSize=100");
        if (Status(r) != 200) return -1;
        for (const auto& entry : json::parse(r->body))
            if (entry["id"] == m.id) return entry["current"];
        return -1;
    }
    // Waits (bounded) until the server counts `open` connections.
    bool WaitForOpen(std::size_t open) {
        for (int i = 0; i < 500; ++i) {
            if (service->HttpStats().open == open) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    ManualClock clock;
    MatchmakerSettings settings = TestSettings(clock);
    std::unique_ptr<MatchmakerService> service;
    int port = 0;
};

TEST_F(MatchmakerAbuseTest, ThousandSlowConnectionsDoNotStarveOtherClients) {
    constexpr int kSlow = 1000;
    // Each slow connection is a descriptor here and one in the server.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * kSlow + 200) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * kSlow + 200);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 2 * kSlow + 200) GTEST_SKIP() << "not enough file descriptors";
    settings.httpRequestTimeout = 60s;  // they stay for the whole test
    settings.httpMaxConnectionsPerAddress = 16;
    Start();
    const Created match = Create("127.0.0.1", "Busy", 8);

    // Half drip a request's header, half say nothing; 10 from each of 100 addresses.
    std::vector<TestHttpConnection> slow;
    slow.reserve(kSlow);
    for (int i = 0; i < kSlow; ++i) {
        slow.emplace_back(Address(i / 10), port);
        ASSERT_TRUE(slow.back().IsOpen()) << i;
        if (i % 2 == 0) slow.back().Send("POST /matches HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    ASSERT_TRUE(WaitForOpen(kSlow));

    std::vector<double> ms;
    for (int i = 0; i < 400; ++i) {
        if (i % 100 == 0)
            for (int s = 0; s < kSlow; s += 2) slow[s].Send("X-Drip: " + std::to_string(i) + "\r\n");
        const auto began = std::chrono::steady_clock::now();
        const auto r = i % 2 == 0 ? Call("127.0.0.1", "GET", "/matches")
                                  : Call("127.0.0.1", "POST", "/matches/" + match.id + "/heartbeat",
                                         json{{"hostToken", match.hostToken}});
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
        ASSERT_EQ(Status(r), i % 2 == 0 ? 200 : 204) << "request " << i;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("with %d slow connections open: 400 requests, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", kSlow,
                ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
    // The slow ones are all still there (their time is not up): nobody was served by dropping them.
    EXPECT_TRUE(WaitForOpen(kSlow));
}

TEST_F(MatchmakerAbuseTest, DeadlinesCoverTheWholeRequestAndKeptAliveConnections) {
    settings.httpRequestTimeout = 500ms;
    settings.httpIdleTimeout = 300ms;
    settings.httpMaxRequestsPerConnection = 3;
    settings.httpMaxHeaderBytes = 1024;
    Start();

    // A header line every 100 ms keeps the connection busy but does not buy it more time.
    TestHttpConnection drip("127.0.0.2", port);
    ASSERT_TRUE(drip.Send("GET /matches HTTP/1.1\r\n"));
    std::optional<Response> late;
    for (int i = 0; i < 30 && !late; ++i) {
        drip.Send("X-Drip-" + std::to_string(i) + ": 1\r\n");
        late = drip.Read(100ms);
    }
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->status, 408);
    EXPECT_TRUE(json::parse(late->body)["error"].is_string());
    EXPECT_TRUE(drip.ClosedByPeer());
    EXPECT_EQ(service->HttpStats().timedOut, 1u);

    // Saying nothing at all: closed without an answer.
    TestHttpConnection silent("127.0.0.3", port);
    EXPECT_FALSE(silent.Read(3s).has_value());
    EXPECT_TRUE(silent.ClosedByPeer());

    // Kept alive for a few requests, then told to close.
    TestHttpConnection kept("127.0.0.4", port);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(kept.Send(TestHttpConnection::Request("GET", "/matches")));
        const auto r = kept.Read();
        ASSERT_TRUE(r.has_value()) << i;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->Header("Connection") == "close", i == 3) << i;
    }
    EXPECT_TRUE(kept.ClosedByPeer());

    // Idle after an answer: closed once the idle time is up.
    TestHttpConnection idle("127.0.0.5", port);
    ASSERT_TRUE(idle.Send(TestHttpConnection::Request("GET", "/matches")));
    ASSERT_EQ(Status(idle.Read()), 200);
    EXPECT_TRUE(idle.ClosedByPeer(3s));

    // Oversized parts are refused with their own codes.
    EXPECT_EQ(Status(Call("127.0.0.6", "GET", "/matches?filter=" + std::string(2000, 'x'))), 431);
    TestHttpConnection big("127.0.0.7", port);
    big.Send(TestHttpConnection::Request("POST", "/matches", std::string(settings.maxBodyBytes + 1, ' ')));
    EXPECT_EQ(Status(big.Read()), 413);
}

TEST_F(MatchmakerAbuseTest, ConnectionsAreCappedPerAddressAndInTotal) {
    settings.httpMaxConnectionsPerAddress = 4;
    settings.httpMaxConnections = 12;
    settings.httpRequestTimeout = 30s;
    Start();
    std::vector<TestHttpConnection> held;
    for (int i = 0; i < 4; ++i) held.emplace_back("127.0.0.2", port);
    ASSERT_TRUE(WaitForOpen(4));

    {
        TestHttpConnection fifth("127.0.0.2", port);
        fifth.Send(TestHttpConnection::Request("GET", "/matches"));
        const auto refused = fifth.Read();
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->status, 429);
        EXPECT_EQ(json::parse(refused->body)["error"], "too many connections from this address");
        EXPECT_TRUE(fifth.ClosedByPeer());
    }
    EXPECT_EQ(Status(Call("127.0.0.3", "GET", "/matches")), 200);  // another address is served
    ASSERT_TRUE(WaitForOpen(4));

    for (int i = 0; i < 8; ++i) held.emplace_back(Address(1 + i / 4), port);
    ASSERT_TRUE(WaitForOpen(12));
    // At the total, a connection is closed at once, whoever it is from.
    TestHttpConnection over("127.0.0.9", port);
    EXPECT_TRUE(over.ClosedByPeer());
    held.pop_back();
    ASSERT_TRUE(WaitForOpen(11));
    EXPECT_EQ(Status(Call("127.0.0.9", "GET", "/matches")), 200);
    const MatchmakerHttpStats stats = service->HttpStats();
    EXPECT_EQ(stats.refusedPerAddress, 1u);
    EXPECT_EQ(stats.refusedTotal, 1u);
}

TEST_F(MatchmakerAbuseTest, ConnectFloodFromOneAddressLeavesOthersServed) {
    constexpr int kFloodConnects = 20000;
    constexpr int kFloodHeld = 400;  // the flooder keeps this many open, then drops the oldest
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * kFloodHeld + 400) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * kFloodHeld + 400);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 2 * kFloodHeld + 400) GTEST_SKIP() << "not enough file descriptors";
    settings.httpMaxConnectionsPerAddress = 32;
    settings.httpMaxConnections = 256;  // the flooder alone would pass it, were it counted
    Start();

    // Non-blocking connects from 127.0.0.2 as fast as they go, for at most 3 s.
    std::atomic<bool> flooding{true};
    std::atomic<int> connects{0};
    std::thread flood([&] {
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        std::deque<int> held;
        const auto until = std::chrono::steady_clock::now() + 3s;
        for (int i = 0; i < kFloodConnects && std::chrono::steady_clock::now() < until; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            const linger reset{1, 0};  // closed with a reset: no TIME_WAIT piles up here
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            const int one = 1;  // the port is picked at connect: binding to port 0 each time is slow
            setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
            if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                close(fd);
                break;
            }
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            held.push_back(fd);
            ++connects;
            if (held.size() > static_cast<std::size_t>(kFloodHeld)) {
                close(held.front());
                held.pop_front();
            }
        }
        flooding = false;
        for (int fd : held) close(fd);
    });

    std::vector<double> ms;
    int served = 0;
    const auto began = std::chrono::steady_clock::now();
    while ((flooding || ms.empty()) && ms.size() < 2000 && std::chrono::steady_clock::now() - began < 10s) {
        const auto start = std::chrono::steady_clock::now();
        if (Status(Call("127.0.0.3", "GET", "/matches")) == 200) ++served;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double floodSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    flood.join();
    std::sort(ms.begin(), ms.end());
    const MatchmakerHttpStats stats = service->HttpStats();
    std::printf("connect flood: %d connects from one address in %.2f s (%.0f a second), %zu turned away; "
                "another address: %d of %zu requests served, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                connects.load(), floodSeconds, connects.load() / floodSeconds, stats.refusedPerAddress, served,
                ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
    EXPECT_EQ(served, static_cast<int>(ms.size()));
    EXPECT_GT(stats.refusedPerAddress, 0u);
    EXPECT_EQ(stats.refusedTotal, 0u);  // the turned-away ones never counted toward the total
}

TEST_F(MatchmakerAbuseTest, MatchLimitsAnswerBeforeThePasswordHash) {
    settings.maxMatches = 7;
    settings.maxMatchesPerAddress = 3;
    Start();
    for (int i = 0; i < 3; ++i) Create("127.0.0.2", "mine " + std::to_string(i), 4);
    const std::uint64_t hashes = service->Registry().PasswordHashes();
    const json locked = {{"name", "one more"}, {"size", 4}, {"password", "secret"}};
    const auto share = Call("127.0.0.2", "POST", "/matches", locked);
    EXPECT_EQ(Status(share), 429);
    EXPECT_FALSE(share->Header("Retry-After").empty());
    for (int i = 0; i < 4; ++i) Create(Address(1 + i / 3), "theirs " + std::to_string(i), 4);
    const auto total = Call("127.0.0.9", "POST", "/matches", locked);
    EXPECT_EQ(Status(total), 503);
    EXPECT_EQ(json::parse(total->body)["error"], "too many matches");
    EXPECT_EQ(service->Registry().PasswordHashes(), hashes);  // neither refusal hashed anything
    EXPECT_EQ(service->Registry().MatchCount(), 7u);
}

TEST_F(MatchmakerAbuseTest, PasswordGuessesFromManyAddressesShutTheMatchsDoor) {
    settings.matchPasswordFreeFailures = 3;
    settings.matchPasswordDelay = 1s;
    settings.matchPasswordMaxDelay = 4s;
    settings.matchPasswordNewcomerInterval = 8s;
    Start();
    const Created vault = Create("127.0.0.1", "Vault", 8, "right");
    const Created other = Create("127.0.0.1", "Other", 8, "other");
    int guesser = 0;
    auto guess = [&](const Created& m, const std::string& password = "wrong") {
        return Join(Address(10 + guesser++), m, password);  // a new address every time
    };
    auto keepAlive = [&] {
        Heartbeat(vault);
        Heartbeat(other);
    };

    // The free failures, one through the door that shuts it for the first delay, and one
    // through the newcomers' door.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(guess(vault)), 403) << i;
    const std::uint64_t hashes = service->Registry().PasswordHashes();
    const auto shut = guess(vault);
    EXPECT_EQ(Status(shut), 429);
    EXPECT_EQ(shut->Header("Retry-After"), "2");
    EXPECT_EQ(Status(guess(vault, "right")), 429);  // both doors shut: even the right one waits
    EXPECT_EQ(service->Registry().PasswordHashes(), hashes);
    // Another match is judged on its own.
    EXPECT_EQ(Status(guess(other)), 403);

    // Each further failure doubles the delay, up to the longest.
    const std::vector<std::pair<std::chrono::milliseconds, int>> steps = {
        {2s, 403},  // opened after 2 s; this failure shuts it for 4 s
        {1s, 429}, {3s, 403},  // 4 s again: the longest
        {1s, 429},
    };
    for (const auto& [wait, status] : steps) {
        clock.Advance(wait);
        keepAlive();
        EXPECT_EQ(Status(guess(vault)), status) << "after " << wait.count() << " ms more";
    }
    // The newcomers' door opens again after its interval: a right password gets in while
    // the main door is still shut.
    clock.Advance(2s);
    keepAlive();
    EXPECT_EQ(Status(guess(vault, "right")), 200);
    // A right password ends the streak: the free failures are free again.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Status(guess(vault)), 403) << i;
    EXPECT_EQ(Status(guess(vault)), 429);
}

TEST_F(MatchmakerAbuseTest, SimultaneousGuessesFromManyAddressesHashOnlyTheFreeOnes) {
    settings.matchPasswordFreeFailures = 3;
    settings.maxConcurrentPasswordHashes = 8;
    Start();
    const Created vault = Create("127.0.0.1", "Vault", 8, "right");
    const std::uint64_t hashes = service->Registry().PasswordHashes();
    // 100 guesses sent together, each from its own address, before any answer is read.
    std::vector<TestHttpConnection> guesses;
    for (int i = 0; i < 100; ++i) {
        guesses.emplace_back(Address(i), port);
        guesses.back().Send(TestHttpConnection::Request("POST", "/matches/" + vault.id + "/join",
                                                        json{{"password", "wrong " + std::to_string(i)}}.dump(), true));
    }
    EXPECT_EQ(Status(Call("127.0.0.1", "GET", "/matches")), 200);  // served in the middle of it
    std::map<int, int> statuses;
    for (auto& g : guesses) ++statuses[Status(g.Read())];
    // The free failures and one through each door were judged; the rest waited for nothing.
    EXPECT_EQ(statuses, (std::map<int, int>{{403, 5}, {429, 95}}));
    EXPECT_EQ(service->Registry().PasswordHashes() - hashes, 5u);
}

TEST_F(MatchmakerAbuseTest, UnusedJoinTokensArePerAddressAndShortLived) {
    settings.maxUnusedJoinTokensPerAddress = 2;
    settings.joinTokenLifetime = 10s;
    Start();
    const Created match = Create("127.0.0.1", "Open", 8);
    const Created second = Create("127.0.0.1", "Second", 8);
    const Created third = Create("127.0.0.1", "Third", 8);
    EXPECT_EQ(Status(Join("127.0.0.3", match)), 200);
    EXPECT_EQ(Status(Join("127.0.0.3", match)), 200);  // takes the place of its first token
    EXPECT_EQ(Current(match), 2);
    EXPECT_EQ(Status(Join("127.0.0.3", second)), 200);
    const auto refused = Join("127.0.0.3", third);
    EXPECT_EQ(Status(refused), 429);
    EXPECT_EQ(json::parse(refused->body)["error"], "too many unused join tokens from this address");
    EXPECT_EQ(refused->Header("Retry-After"), "10");
    EXPECT_EQ(Status(Join("127.0.0.4", match)), 200);
    EXPECT_EQ(Current(match), 3);

    // Not taken to the relay in time: the seats come back, and the address may join again.
    clock.Advance(10s);
    Heartbeat(match);
    Heartbeat(third);
    clock.Advance(1ms);
    EXPECT_EQ(Current(match), 1);
    EXPECT_EQ(service->Registry().UnusedJoinTokens("127.0.0.3"), 0u);
    EXPECT_EQ(Status(Join("127.0.0.3", third)), 200);
}

TEST_F(MatchmakerAbuseTest, PasswordHashesAtOnceAreCappedWhileOthersAreServed) {
    settings.maxConcurrentPasswordHashes = 1;
    settings.passwordIterations = 300000;  // long enough for creations to overlap
    Start();
    std::atomic<int> created{0}, busy{0}, other{0};
    std::vector<std::thread> creators;
    for (int i = 0; i < 4; ++i)
        creators.emplace_back([&, i] {
            const auto r = Call(Address(i), "POST", "/matches",
                                json{{"name", "locked " + std::to_string(i)}, {"size", 4}, {"password", "pw"}});
            const int status = Status(r);
            (status == 201 ? created : status == 503 && r->Header("Retry-After") == "1" ? busy : other)++;
        });
    // The hash holds one thread at most: listing goes on meanwhile.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Status(Call("127.0.0.1", "GET", "/matches")), 200);
    for (auto& t : creators) t.join();
    EXPECT_GE(created.load(), 1);
    EXPECT_GE(busy.load(), 1);
    EXPECT_EQ(other.load(), 0);
}

TEST_F(MatchmakerAbuseTest, OneAddressHashingWithoutPauseLeavesRoomForOthers) {
    settings.maxConcurrentPasswordHashes = 2;
    settings.passwordIterations = 100000;  // long enough for the creations to overlap
    settings.passwordCreateBurst = 1000000;  // the hashes at once are under test here
    Start();
    const Created vault = Create("127.0.0.1", "Vault", 64, "right");
    // One address creates and destroys private matches from 4 threads for as long as the
    // player joins (and at most 5 s).
    std::atomic<bool> done{false};
    std::atomic<int> created{0}, refused{0};
    std::vector<std::thread> attackers;
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (int i = 0; i < 4; ++i)
        attackers.emplace_back([&, i] {
            while (!done && std::chrono::steady_clock::now() < until) {
                const auto r = Call("127.0.0.2", "POST", "/matches",
                                    json{{"name", "decoy " + std::to_string(i)}, {"size", 2}, {"password", "pw"}});
                if (Status(r) != 201) {
                    refused++;
                    continue;
                }
                created++;
                const json body = json::parse(r->body);
                Call("127.0.0.2", "DELETE", "/matches/" + body["id"].get<std::string>(),
                     json{{"hostToken", body["hostToken"]}});
            }
        });
    std::this_thread::sleep_for(50ms);  // the attack is under way
    int admitted = 0;
    for (int i = 0; i < 30; ++i) {
        const auto r = Join("127.0.0." + std::to_string(100 + i), vault, "right");
        if (Status(r) == 200) ++admitted;
    }
    done = true;
    for (auto& t : attackers) t.join();
    std::printf("while one address made %d private matches (%d refused): %d of 30 right passwords admitted\n",
                created.load(), refused.load(), admitted);
    EXPECT_EQ(admitted, 30);
    EXPECT_GE(refused.load(), 1);  // its threads got in each other's way, not the player's
}

TEST_F(MatchmakerAbuseTest, PrivateMatchCreationsArePacedPerAddress) {
    settings.passwordCreateBurst = 2;
    settings.passwordCreateRefill = 10s;
    Start();
    Create("127.0.0.2", "one", 2, "pw");
    Create("127.0.0.2", "two", 2, "pw");
    const std::uint64_t hashes = service->Registry().PasswordHashes();
    const auto paced = Call("127.0.0.2", "POST", "/matches", json{{"name", "three"}, {"size", 2}, {"password", "pw"}});
    EXPECT_EQ(Status(paced), 429);
    EXPECT_EQ(paced->Header("Retry-After"), "10");
    EXPECT_EQ(service->Registry().PasswordHashes(), hashes);
    Create("127.0.0.2", "public", 2);      // without a password nothing is hashed
    Create("127.0.0.3", "theirs", 2, "pw");  // another address has its own
    clock.Advance(10s);
    Create("127.0.0.2", "three", 2, "pw");
}

}  // namespace
