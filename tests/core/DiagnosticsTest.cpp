/*
 * Drives the on-screen log, the server log and the network traffic tracer on the manual clock and
 * checks the text they hold. Each test adds its components to new objects, advances a frame before
 * using them, feeds in log lines or traffic samples, and reads the public queues and strings back.
 * The line limits of both logs follow from the screen height set in the fixture.
 */
#include "CoreFixture.h"
#include "core/DebugRenderer.h"
#include "core/NetworkTracer.h"
#include "platform/net/NetworkTrafficSource.h"
#include "core/ServerLog.h"
#include "support/LogCapture.h"

namespace {

class Diagnostics : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // The limits of 20 and 23 lines expected below are worked out from this height, so
        // changing it changes both.
        world.screen().height = 500;
    }
    template <class T>
    T* Make() {
        return world.CreateObject(std::string("diag"))->AddComponent<T>();
    }
};

TEST_F(Diagnostics, DebugRendererKeepsAScreenfulAndCountsExceptionsTwice) {
    LogCapture log;
    auto* renderer = Make<DebugRenderer>();
    world.Advance(0.02f);
    EXPECT_EQ(log.Count(LogKind::Log, "Debug Renderer enabled."), 1);
    for (int i = 0; i < 40; ++i) Log::Info("line " + std::to_string(i));
    EXPECT_EQ(renderer->myLogQueue.size(), 20u) << "500 / 25";
    EXPECT_NE(renderer->myLog.find("\n [Log] : line 39"), std::string::npos);
    EXPECT_EQ(renderer->myLog.find("line 10\n"), std::string::npos);
    for (int i = 0; i < 15; ++i) Log::Exception("boom " + std::to_string(i), "at Somewhere()");
    EXPECT_EQ(renderer->myLogQueue.size(), 20u) << "two entries per exception, still bounded";
    EXPECT_NE(renderer->myLog.find("\n [Exception] : boom 14\nat Somewhere()"), std::string::npos);
    world.Advance(0.02f);
    EXPECT_TRUE(gui->HasLabelContaining("boom 14"));

    renderer->SetEnabled(false);
    const auto size = renderer->myLog.size();
    Log::Info("not mirrored");
    EXPECT_EQ(renderer->myLog.size(), size);
}

TEST_F(Diagnostics, ServerLogKeepsScreenLinesAndShowsTheTrafficHeader) {
    auto* serverLog = Make<ServerLog>();
    auto* tracer = Make<NetworkTracer>();
    world.Advance(0.02f);
    ASSERT_EQ(ServerLog::instance(), serverLog);
    ASSERT_EQ(NetworkTracer::instance(), tracer);
    for (int i = 0; i < 50; ++i) serverLog->Log("event " + std::to_string(i));
    EXPECT_EQ(serverLog->myLogQueue.size(), 23u) << "500 / 20 - 2";
    world.Advance(0.02f);
    EXPECT_TRUE(gui->HasLabelContaining("\nevent 49\n")) << "before the transport runs the header line is empty";

    // The limit divides the screen height by this field, so zero would make the quotient infinite.
    serverLog->linesize = 0.0f;
    for (int i = 0; i < 50; ++i) serverLog->Log("more");
    EXPECT_LE(serverLog->myLogQueue.size(), 23u) << "a zero line size must not remove the limit";
}

TEST_F(Diagnostics, NetworkTracerSamplesOncePerSecondAndResetsWithTheTransport) {
    auto* tracer = Make<NetworkTracer>();
    NetworkTrafficSample traffic;
    // The lambda reads the local by reference, so each assignment below changes what the tracer
    // samples next. The source is cleared at the end because the local dies with the test.
    NetworkTrafficSource::Set([&] { return traffic; });
    world.Advance(0.02f);
    EXPECT_EQ(tracer->Detail, "");

    traffic = {true, 3000, 5000};
    // 60 frames of 0.02 s are 1.2 s, enough for one sample.
    world.AdvanceFrames(60, 0.02f);
    EXPECT_EQ(tracer->Detail, "Server Total byte (5000):5000byte/sec | User total byte (3000):3000byte/sec")
        << "the first sample counts everything since the start";
    traffic = {true, 3400, 5600};
    // 52 frames add 1.04 s and so one more sample; the rates are now differences, 5600 - 5000 =
    // 600 and 3400 - 3000 = 400.
    world.AdvanceFrames(52, 0.02f);
    EXPECT_EQ(tracer->totalbytePerSec, 600u);
    EXPECT_EQ(tracer->userbytePerSec, 400u);

    traffic = {false, 0, 0};
    world.Advance(0.02f);
    EXPECT_EQ(tracer->Detail, "");
    traffic = {true, 100, 150};  // restarted: counters begin again from zero
    world.AdvanceFrames(60, 0.02f);
    EXPECT_EQ(tracer->totalbytePerSec, 150u);
    traffic = {true, 6'000'000'000ULL, 9'000'000'000ULL};
    world.AdvanceFrames(60, 0.02f);
    EXPECT_NE(tracer->Detail.find("9000000000"), std::string::npos) << "64-bit counters";
    NetworkTrafficSource::Set(nullptr);
}

}  // namespace
