/*
 * Drives a World by hand, frame by frame, and checks how messages, timers, coroutine routines,
 * lookups, reparenting and asynchronous scene loads behave. The first fixture loads a parent with
 * one child, each carrying a Recorder whose counters and shared journal show what reached it. Time
 * moves only through Advance and AdvanceFrames, so waits are counted in frames of 0.02 s. The
 * second fixture writes a scene file into a temporary data folder, because LoadSceneAsync is given
 * a scene name rather than text.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SceneTestComponents.h"
#include "platform/assets/Assets.h"
#include "support/LogCapture.h"

namespace {

class SceneBehaviour : public ::testing::Test {
protected:
    void SetUp() override {
        // The journal is one static vector for the whole process, so entries from an earlier test
        // would still be there without this.
        Journal().clear();
        world.LoadSceneFromText("s", R"({"objects": [
          {"name": "Parent", "components": [{"type": "Recorder", "Label": "p"}],
           "children": [{"name": "Child", "components": [{"type": "Recorder", "Label": "c"}]}]}]})");
        parent = world.Find("Parent");
        child = world.Find("Parent/Child");
    }
    World world;
    GameObject* parent = nullptr;
    GameObject* child = nullptr;
};

TEST_F(SceneBehaviour, MessagesReachTheObjectAndUpwardsWithTheirArgument) {
    const int damage = 42;
    EXPECT_TRUE(world.SendMessage(*child, "OnHit", damage));
    EXPECT_EQ(child->GetComponent<Recorder>()->lastHitValue, 42);
    EXPECT_EQ(parent->GetComponent<Recorder>()->hits, 0);
    // Both sends hit the child but only this one climbs to the parent, hence 2 hits below against
    // 1.
    EXPECT_TRUE(world.SendMessageUpwards(*child, "OnHit", damage));
    EXPECT_EQ(parent->GetComponent<Recorder>()->hits, 1);
    EXPECT_EQ(child->GetComponent<Recorder>()->hits, 2);
    EXPECT_FALSE(world.SendMessage(*child, "NobodyListens"));
}

TEST_F(SceneBehaviour, WrongArgumentTypeIsReportedOnceAndSkipped) {
    LogCapture log;
    const float notAnInt = 1.5f;
    EXPECT_FALSE(world.SendMessage(*child, "OnHit", notAnInt));
    // The second identical send is still refused, yet the error count below stays at 1.
    EXPECT_FALSE(world.SendMessage(*child, "OnHit", notAnInt));
    EXPECT_EQ(child->GetComponent<Recorder>()->hits, 0);
    EXPECT_EQ(log.Count(LogKind::Error, "wrong type"), 1);
}

TEST_F(SceneBehaviour, InactiveObjectsReceiveNoMessages) {
    child->SetActive(false);
    EXPECT_FALSE(world.SendMessage(*child, "Ping"));
    EXPECT_TRUE(world.BroadcastMessage(*parent, "Ping"));
    EXPECT_EQ(Journal().back(), "p.Ping");
}

TEST_F(SceneBehaviour, RepeatingTimerRunsOnTheManualClockAndStopsWithItsOwner) {
    auto* r = child->GetComponent<Recorder>();
    int runs = 0;
    r->InvokeRepeating([&] { ++runs; }, 1.0f, 0.5f);
    // The checks fall one 0.02 s step before and after the first run at 1.0 s, and one step after
    // the second at 1.5 s, so rounding in the summed time cannot decide the result.
    world.AdvanceFrames(49, 0.02f);  // 0.98 s
    EXPECT_EQ(runs, 0);
    world.AdvanceFrames(2, 0.02f);  // 1.02 s
    EXPECT_EQ(runs, 1);
    world.AdvanceFrames(25, 0.02f);  // 1.52 s
    EXPECT_EQ(runs, 2);
    child->SetActive(false);
    world.AdvanceFrames(50, 0.02f);
    EXPECT_EQ(runs, 2) << "paused while inactive";
    child->SetActive(true);
    // The third run fell due at 2.0 s, inside the inactive stretch from 1.52 to 2.52 s, so a
    // single frame must be enough to trigger it. The lower bound leaves open whether further
    // missed runs are made up.
    world.Advance(0.02f);
    EXPECT_GE(runs, 3);
    world.Destroy(child);
    const int before = runs;
    world.AdvanceFrames(100, 0.02f);
    EXPECT_EQ(runs, before);
}

TEST_F(SceneBehaviour, OneShotTimerAndCancel) {
    auto* r = parent->GetComponent<Recorder>();
    int once = 0, cancelled = 0;
    r->Invoke([&] { ++once; }, 0.1f);
    TimerId id = r->InvokeRepeating([&] { ++cancelled; }, 0.1f, 0.1f);
    r->CancelInvoke(id);
    // Twenty frames make 0.4 s, long enough for the one-shot to fire again if it wrongly repeated,
    // and for the cancelled timer to fire several times.
    world.AdvanceFrames(20, 0.02f);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(cancelled, 0);
}

// Adds one tick after each of three one-second waits and sets finished only after the last. The
// coroutine keeps copies of the pointers, not of what they point to, so both targets must outlive
// it.
Routine CountSeconds(int* ticks, bool* finished) {
    for (int i = 0; i < 3; ++i) {
        co_await Seconds{1.0f};
        ++*ticks;
    }
    *finished = true;
}

Routine Outer(std::vector<std::string>* log, bool* flag) {
    log->push_back("outer start");
    co_await NextFrame{};
    log->push_back("outer after frame");
    co_await WaitUntil{[flag] { return *flag; }};
    log->push_back("outer after condition");
    // These locals live in this routine's own coroutine frame, which stays alive while suspended,
    // so the child routine can write through their addresses.
    int ticks = 0;
    bool done = false;
    co_await CountSeconds(&ticks, &done);
    log->push_back("outer after child " + std::to_string(ticks));
}

TEST_F(SceneBehaviour, RoutinesWaitForFramesConditionsSecondsAndChildren) {
    std::vector<std::string> log;
    bool flag = false;
    parent->GetComponent<Recorder>()->StartRoutine(Outer(&log, &flag));
    EXPECT_EQ(log, (std::vector<std::string>{"outer start"})) << "runs at once up to its first wait";
    world.Advance(0.02f);
    EXPECT_EQ(log.back(), "outer after frame");
    world.AdvanceFrames(10, 0.02f);
    EXPECT_EQ(log.back(), "outer after frame");
    flag = true;
    world.Advance(0.02f);
    EXPECT_EQ(log.back(), "outer after condition");
    // Frames add up to 2.8 s here and 3.2 s after the next batch. The margin on both sides allows
    // each of the child's three waits to end a frame late.
    world.AdvanceFrames(140, 0.02f);  // 2.8 s
    EXPECT_EQ(log.back(), "outer after condition");
    world.AdvanceFrames(20, 0.02f);  // past 3 s
    EXPECT_EQ(log.back(), "outer after child 3");
}

TEST_F(SceneBehaviour, RoutinesEndWhenTheirObjectIsDeactivatedOrDestroyed) {
    int ticks = 0;
    bool done = false;
    child->GetComponent<Recorder>()->StartRoutine(CountSeconds(&ticks, &done));
    world.AdvanceFrames(51, 0.02f);
    EXPECT_EQ(ticks, 1);
    child->SetActive(false);
    child->SetActive(true);
    // Four more seconds would cover both remaining waits if reactivation had resumed the routine.
    world.AdvanceFrames(200, 0.02f);
    EXPECT_EQ(ticks, 1) << "deactivation ends it for good";

    int ticks2 = 0;
    bool done2 = false;
    parent->GetComponent<Recorder>()->StartRoutine(CountSeconds(&ticks2, &done2));
    world.Destroy(parent);
    world.AdvanceFrames(200, 0.02f);
    EXPECT_EQ(ticks2, 0);
    EXPECT_FALSE(done2);
}

TEST_F(SceneBehaviour, StoppedRoutineNeverResumes) {
    int ticks = 0;
    bool done = false;
    auto* r = parent->GetComponent<Recorder>();
    RoutineHandle h = r->StartRoutine(CountSeconds(&ticks, &done));
    ASSERT_TRUE(h);
    r->StopRoutine(h);
    world.AdvanceFrames(200, 0.02f);
    EXPECT_EQ(ticks, 0);
}

TEST_F(SceneBehaviour, FindsByNameTagAndTypeSkipInactiveUnlessAsked) {
    child->SetTag("Enemy");
    EXPECT_EQ(world.FindWithTag("Enemy"), child);
    EXPECT_EQ(world.Find("Child"), child);
    EXPECT_EQ(world.Find("/Child"), nullptr) << "a leading slash looks at roots only";
    child->SetActive(false);
    EXPECT_EQ(world.FindWithTag("Enemy"), nullptr);
    EXPECT_EQ(world.FindObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<Recorder>(true).size(), 2u);
    // Clearing the tag before reactivating matters: the empty result below must come from the
    // changed tag, not from the object being inactive.
    child->SetTag("Untagged");
    child->SetActive(true);
    EXPECT_TRUE(world.FindGameObjectsWithTag("Enemy").empty());
}

TEST_F(SceneBehaviour, ReparentingKeepsWorldPoseAndRefusesCycles) {
    GameObject* other = world.CreateObject("Other");
    other->transform().SetPosition({5, 0, 0});
    child->transform().SetPosition({1, 1, 1});
    EXPECT_TRUE(child->transform().SetParent(&other->transform()));
    EXPECT_NEAR(child->transform().position().x, 1.0f, 1e-5);
    // The world x stays 1 under a parent at x 5, so the local x becomes 1 - 5 = -4.
    EXPECT_NEAR(child->transform().localPosition().x, -4.0f, 1e-5);
    EXPECT_FALSE(other->transform().SetParent(&child->transform())) << "an object cannot go below its own child";
    // The child was never switched off itself; it turns inactive through its new parent, which
    // also proves that the refused cycle left the first reparenting in place.
    other->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
}

// A data folder of its own holding one scene with many root objects.
class SceneAsync : public ::testing::Test {
protected:
    void SetUp() override {
        previous = Assets::DataDirectory();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("korvo-async-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::ofstream out(dir / "scenes" / "many.json");
        out << R"({"objects": [)";
        for (int i = 0; i < 40; ++i) out << (i ? "," : "") << R"({"name": "N)" << i << R"("})";
        out << "]}";
        out.close();
        Assets::SetDataDirectory(dir.string());
    }
    void TearDown() override {
        // The data directory is global to Assets, so it is put back before the folder it names
        // disappears.
        Assets::SetDataDirectory(previous);
        std::filesystem::remove_all(dir);
    }
    std::string previous;
    std::filesystem::path dir;
};

TEST_F(SceneAsync, LoadsOverFramesAndAnnouncesCompletionOnce) {
    World world;
    world.LoadSceneFromText("start", R"({"objects": [{"name": "Old"}]})");
    auto op = world.LoadSceneAsync("many");
    int events = 0;
    op->Completed().Subscribe([&](SceneLoadOperation&) { ++events; });
    EXPECT_FALSE(op->isDone());
    int frames = 0;
    // The cap of 100 frames turns a load that never finishes into a failed assertion instead of an
    // endless loop.
    while (!op->isDone() && frames < 100) {
        world.Advance(0.02f);
        ++frames;
    }
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_GE(frames, 2) << "spread over frames";
    EXPECT_EQ(events, 1);
    EXPECT_EQ(world.ActiveSceneName(), "many");
    EXPECT_EQ(world.Find("Old"), nullptr);
    EXPECT_NE(world.Find("N39"), nullptr);
}

TEST_F(SceneAsync, MissingSceneFailsCleanly) {
    World world;
    LogCapture log;
    auto op = world.LoadSceneAsync("no-such-scene");
    for (int i = 0; i < 5 && !op->isDone(); ++i) world.Advance(0.02f);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    EXPECT_EQ(log.Count(LogKind::Error, "no-such-scene"), 1);
}

}  // namespace
