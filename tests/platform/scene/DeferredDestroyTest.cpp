// Destruction outside a frame: Destroy only marks, and nothing is freed before a safe
// point, so the code that asked (and the world's own wake loop) may go on using what it
// holds. Under AddressSanitizer an early free here is a use after free.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "SceneTestComponents.h"
#include "platform/assets/Assets.h"
#include "platform/scene/TemplateLibrary.h"

namespace {

// Gives each test a fresh world, made current by its scope, and an empty journal. The journal is
// shared between tests and records the callbacks of the test components, so its order shows what
// ran and when.
class DeferredDestroyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Journal().clear();
        // The destroyer stands before the recorder, so the object is already marked when the
        // recorder's turn to wake comes.
        world.Templates().Add("test/Brief", R"({"name": "Brief", "components": [
            {"type": "AwakeDestroyer"}, {"type": "Recorder", "Label": "y"}]})");
    }
    // Compares whole entries, label included, so "y.Awake" does not answer for "r.Awake".
    bool Journaled(const std::string& entry) const {
        for (auto& e : Journal())
            if (e == entry) return true;
        return false;
    }
    World world;
    // Must stay below world: members are built in this order and torn down in reverse, so the
    // scope is gone before the world it refers to.
    WorldScope scope{world};
};

// The ways a component wakes outside a frame; each makes "Brief", whose AwakeDestroyer
// destroys it while the world is still waking its components.
struct WakePath {
    const char* name;
    // Makes the object in the given world and returns with the destroyer's Awake already run.
    std::function<void(World&)> make;
    const char* recorder;    // the journal label of its recorder
    bool recorderWokeFirst;  // the recorder was already awake when the destroyer came
};

const WakePath kWakePaths[] = {
    {"scene load",
     [](World& w) {
         w.LoadSceneFromText("s", R"({"objects": [{"name": "Brief", "components": [
             {"type": "AwakeDestroyer"}, {"type": "Recorder", "Label": "y"}]}]})");
     },
     "y", false},
    {"template", [](World& w) { w.Instantiate("test/Brief"); }, "y", false},
    {"added component",
     [](World& w) {
         // The new object is active, so each added component wakes at once. The recorder is added
         // first and is therefore awake before the destroyer marks the object. It keeps its
         // default label "r".
         GameObject* o = w.CreateObject("Brief");
         o->AddComponent<Recorder>();
         o->AddComponent<AwakeDestroyer>();
     },
     "r", true},
};

TEST_F(DeferredDestroyTest, AnObjectDestroyedInAwakeIsMarkedThenFreedAtTheNextFrame) {
    for (const WakePath& path : kWakePaths) {
        SCOPED_TRACE(path.name);
        Journal().clear();
        // One world serves all the paths in turn, so the object count is compared with its value
        // before the path ran.
        const size_t before = world.ObjectCount();
        path.make(world);
        EXPECT_TRUE(Journaled("destroyer.Awake"));
        EXPECT_EQ(world.Find("Brief"), nullptr) << "a destroyed object is never found";
        EXPECT_TRUE(world.FindObjectsOfType<AwakeDestroyer>().empty());
        const std::string recorder = path.recorder;
        EXPECT_EQ(Journaled(recorder + ".Awake"), path.recorderWokeFirst) << "a marked object wakes no more components";
        EXPECT_EQ(world.ObjectCount(), before + 1) << "still held until a safe point";
        world.Advance(0.02f);
        EXPECT_EQ(world.ObjectCount(), before);
        // The marked object is freed before the frame's updates, so the recorder gets no Update
        // even on the path where it was awake.
        EXPECT_FALSE(Journaled(recorder + ".Update"));
        // OnDestroy pairs with Awake: a recorder that was never woken is freed without it.
        EXPECT_EQ(Journaled(recorder + ".OnDestroy"), path.recorderWokeFirst);
    }
}

TEST_F(DeferredDestroyTest, FlushingFromACallbackWaitsForTheNextSafePoint) {
    world.LoadSceneFromText("s", R"({"objects": [{"name": "Brief", "components": [
        {"type": "AwakeDestroyer", "FlushToo": true}]}]})");
    EXPECT_EQ(world.ObjectCount(), 1u) << "Awake was running: the flush it asked for did nothing";
    // The flush asked for in Awake is dropped, not put off: the object is still there once the
    // load has returned. This call works because no callback is running now.
    world.FlushDestroyed();
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST_F(DeferredDestroyTest, ASpentToolFinishesItsWorkBeforeItsObjectGoes) {
    GameObject* tool = world.CreateObject("Tool");
    tool->transform().SetPosition(Vector3(3, 0, 0));
    auto* spender = tool->AddComponent<SelfSpender>();
    auto* recorder = tool->AddComponent<Recorder>();
    // The handle turns empty when the object is freed, so it can still be tested after the frame.
    // The raw pointers tool, spender and recorder must not be used after the Advance below.
    Ref<GameObject> handle(tool);
    Journal().clear();

    spender->UseUp();  // outside a frame, from the test as from game code
    // By the time UseUp returns, the tool is marked for destruction, yet its components and their
    // fields can still be read.
    EXPECT_EQ(spender->uses, 1);
    EXPECT_EQ(spender->lastPlace, Vector3(3, 0, 0));
    EXPECT_TRUE(tool->IsBeingDestroyed());
    EXPECT_TRUE(recorder->IsBeingDestroyed());
    ASSERT_TRUE(handle) << "nothing is freed by Destroy itself";
    EXPECT_TRUE(Journal().empty()) << "OnDisable and OnDestroy wait for the safe point too";

    world.Advance(0.02f);
    EXPECT_FALSE(handle);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
}

// Every safe point frees what Destroy marked outside a frame.
struct SafePoint {
    // Names the case in the trace when a check fails.
    const char* name;
    std::function<void(World&)> reach;
};

// The scene load is additive and brings no objects, so the count of 0 checked afterwards comes
// from freeing the marked pair and not from replacing the scene.
const SafePoint kSafePoints[] = {
    {"flush", [](World& w) { w.FlushDestroyed(); }},
    {"next frame", [](World& w) { w.Advance(0.02f); }},
    {"scene load", [](World& w) { w.LoadSceneFromText("more", R"({"objects": []})", LoadSceneMode::Additive); }},
};

TEST_F(DeferredDestroyTest, EverySafePointFreesWhatWasMarked) {
    for (const SafePoint& point : kSafePoints) {
        SCOPED_TRACE(point.name);
        GameObject* parent = world.CreateObject("Parent");
        GameObject* child = world.CreateObject("Child", &parent->transform());
        child->AddComponent<Recorder>()->Label = "child";
        Ref<GameObject> childHandle(child);
        // Keeping the parent across loads rules out an ordinary scene change as the reason it
        // goes; only the mark made by Destroy is left.
        world.DontDestroyOnLoad(parent);
        world.Destroy(parent);
        ASSERT_TRUE(childHandle);
        point.reach(world);
        EXPECT_FALSE(childHandle) << "children go with their parent";
        EXPECT_EQ(world.ObjectCount(), 0u);
    }
}

TEST_F(DeferredDestroyTest, ATornDownWorldFreesWhatWasStillMarked) {
    Journal().clear();
    {
        // This world ends with the block, without a frame or a flush after Destroy, so its
        // teardown is the only thing left that can run OnDestroy. The journal lives outside it and
        // can be read afterwards.
        World other;
        WorldScope otherScope(other);
        GameObject* o = other.CreateObject("Pending");
        o->AddComponent<Recorder>()->Label = "p";
        other.Destroy(o);
        EXPECT_EQ(other.ObjectCount(), 1u);
    }
    EXPECT_TRUE(Journaled("p.OnDestroy")) << "the world's teardown ran it (and freed it: no leak)";
}

// A scene asked for from a callback outside a frame would free the objects being woken.
TEST_F(DeferredDestroyTest, ASceneAskedForInAwakeLoadsAtTheNextFrame) {
    const std::string previous = Assets::DataDirectory();
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("korvo-deferred-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before any load reads it.
    std::ofstream(dir / "scenes" / "next.json") << R"({"objects": [{"name": "Next"}]})";
    Assets::SetDataDirectory(dir.string());

    world.LoadSceneFromText("boot", R"({"objects": [{"name": "Boot", "components": [
        {"type": "SceneSwitcher", "Scene": "next"}, {"type": "Recorder", "Label": "y"}]}]})");
    // The request only leaves a note of the scene to load. The switcher finishes its Awake on a
    // live object, and the recorder after it still wakes and is enabled.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"switcher.Awake", "switcher.Awake done on Boot", "y.Awake",
                                                   "y.OnEnable"}));
    EXPECT_EQ(world.ActiveSceneName(), "boot");
    world.Advance(0.02f);
    EXPECT_EQ(world.ActiveSceneName(), "next");
    EXPECT_EQ(world.Find("Boot"), nullptr);
    EXPECT_NE(world.Find("Next"), nullptr);
    EXPECT_FALSE(Journaled("y.Update")) << "the new scene came before the frame's updates";

    Assets::SetDataDirectory(previous);
    std::filesystem::remove_all(dir);
}

}  // namespace
