/*
 * Pins down the order in which the world calls its components and when objects come and go.
 * Recorder components write each callback to a shared journal as "label.Callback"; a test loads or
 * builds objects, moves time on with Advance, and compares the journal with the expected order.
 * Waking, enabling and deactivating act at once, whereas Destroy marks first and frees later.
 * Tests that care about a single stage clear the journal just before it.
 */
#include <gtest/gtest.h>

#include "SceneTestComponents.h"
#include "support/LogCapture.h"

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    // The journal is shared by the tests, so entries left by an earlier one would break the exact
    // comparisons.
    void SetUp() override { Journal().clear(); }
    World world;

    // Only the entries of one callback kind, in order.
    static std::vector<std::string> Only(const std::string& suffix) {
        // Matches on the end of an entry. ".Update" picks "a.Update" but not "a.FixedUpdate",
        // because the dot has to match too, and "a.Update" narrows it to one component. The size
        // check comes first because the subtraction would wrap around for an entry shorter than
        // the suffix.
        std::vector<std::string> out;
        for (auto& e : Journal())
            if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) out.push_back(e);
        return out;
    }
};

// C is a child of B, so depth-first order is a, b, c, and whatever happens to B can be watched on
// C.
const char* kTwoObjects = R"({"objects": [
  {"name": "A", "components": [{"type": "Recorder", "Label": "a"}]},
  {"name": "B", "components": [{"type": "Recorder", "Label": "b"}],
   "children": [{"name": "C", "components": [{"type": "Recorder", "Label": "c"}]}]}
]})";

TEST_F(LifecycleTest, SceneLoadWakesDepthFirstThenFirstFrameRunsStartBeforeUpdates) {
    ASSERT_TRUE(world.LoadSceneFromText("two", kTwoObjects));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "c.Awake",
                                                   "c.OnEnable"}));
    Journal().clear();
    world.Advance(0.02f);
    // Each pass covers every object before the next pass begins: all the Starts, then the fixed
    // step, Update and LateUpdate. The 0.02 s given is exactly one fixed step.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Start", "b.Start", "c.Start", "a.FixedUpdate", "b.FixedUpdate",
                                                   "c.FixedUpdate", "a.Update", "b.Update", "c.Update",
                                                   "a.LateUpdate", "b.LateUpdate", "c.LateUpdate"}));
    Journal().clear();
    world.Advance(0.02f);
    EXPECT_TRUE(Only(".Start").empty()) << "Start runs once";
}

TEST_F(LifecycleTest, FixedStepsFollowElapsedTime) {
    world.LoadSceneFromText("two", kTwoObjects);
    world.Advance(0.01f);
    world.Advance(0.01f);  // 0.02 s in all: one step
    world.Advance(0.05f);  // two more steps, 0.01 left over
    // The total of 0.07 s holds three whole steps of 0.02 s. Update also ran three times, but
    // because Advance was called three times.
    EXPECT_EQ(Only("a.FixedUpdate").size(), 3u);
    EXPECT_EQ(Only("a.Update").size(), 3u);
}

TEST_F(LifecycleTest, AwakeSeesEveryObjectOfTheScene) {
    world.LoadSceneFromText("s", R"({"objects": [
      {"name": "F", "components": [{"type": "Finder"}]},
      {"name": "A", "components": [{"type": "Recorder"}]},
      {"name": "B", "components": [{"type": "Recorder"}]}]})");
    auto* finder = world.FindObjectOfType<Finder>();
    ASSERT_NE(finder, nullptr);
    // The Finder stands first in the file, so it sees both recorders only if the whole scene is
    // built before the first Awake.
    EXPECT_EQ(finder->recordersSeenAtAwake, 2);
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrameAndTakesChildren) {
    world.LoadSceneFromText("two", kTwoObjects);
    world.Advance(0.02f);
    GameObject* b = world.Find("B");
    ASSERT_NE(b, nullptr);
    // The handles are taken while the objects are alive, and they are what tells afterwards that
    // the objects are gone; b itself must not be followed after the frame.
    Ref<GameObject> bRef(b), cRef(world.Find("C"));
    Ref<Recorder> cRecorder(cRef->GetComponent<Recorder>());
    Journal().clear();

    // Destroyed inside a frame: still readable until the frame ends, but no longer found.
    world.FindObjectOfType<Recorder>()->InvokeRepeating([&] { world.Destroy(b); }, 0.0f, 0.0f);
    // With a delay of zero the callback runs inside this frame, so the Destroy is carried out when
    // the same frame ends.
    world.Advance(0.02f);
    EXPECT_FALSE(bRef);
    EXPECT_FALSE(cRef);
    EXPECT_FALSE(cRecorder) << "a handle to a component of a destroyed child reads as absent";
    EXPECT_EQ(world.Find("C"), nullptr);
    auto disables = Only(".OnDisable"), destroys = Only(".OnDestroy");
    // Destruction works from the children up, so c comes before b in both lists. Deactivation goes
    // the other way, parent first.
    EXPECT_EQ(disables, (std::vector<std::string>{"c.OnDisable", "b.OnDisable"}));
    EXPECT_EQ(destroys, (std::vector<std::string>{"c.OnDestroy", "b.OnDestroy"}));
    EXPECT_EQ(world.FindObjectsOfType<Recorder>().size(), 1u);
}

TEST_F(LifecycleTest, DestroyedObjectIsNotFoundBeforeItGoes) {
    world.LoadSceneFromText("two", kTwoObjects);
    Recorder* a = world.Find("A")->GetComponent<Recorder>();
    // Both flags start at the value that fails the checks below, so a callback that never ran
    // cannot pass.
    bool foundAfterDestroy = true;
    bool stillReadable = false;
    a->InvokeRepeating(
        [&] {
            GameObject* b = world.Find("B");
            Ref<GameObject> ref(b);
            world.Destroy(b);
            foundAfterDestroy = world.Find("B") != nullptr;
            // Reads the object through its handle right after Destroy: it is marked but still
            // held, although Find has already stopped returning it.
            stillReadable = static_cast<bool>(ref) && ref->IsBeingDestroyed();
        },
        0.0f, 0.0f);
    world.Advance(0.02f);
    EXPECT_FALSE(foundAfterDestroy);
    EXPECT_TRUE(stillReadable);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsOnTheClock) {
    world.LoadSceneFromText("two", kTwoObjects);
    Ref<GameObject> a(world.Find("A"));
    world.Destroy(a.Get(), 1.0f);
    // The delay counts the time passed to Advance and not real time: 40 frames of 0.02 s stay
    // below 1 s, and 51 frames go past it.
    world.AdvanceFrames(40, 0.02f);  // 0.8 s
    EXPECT_TRUE(a);
    world.AdvanceFrames(11, 0.02f);  // 1.02 s
    EXPECT_FALSE(a);
}

TEST_F(LifecycleTest, DeactivationDisablesTheSubtreeAndStopsUpdates) {
    world.LoadSceneFromText("two", kTwoObjects);
    world.Advance(0.02f);
    GameObject* b = world.Find("B");
    Journal().clear();
    b->SetActive(false);
    // The callbacks come from SetActive itself, without a frame in between. C was not switched
    // off, yet it follows its parent.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"b.OnDisable", "c.OnDisable"}));
    EXPECT_FALSE(world.Find("C")) << "inactive objects are not found by name";
    Journal().clear();
    world.Advance(0.02f);
    EXPECT_TRUE(Only("b.Update").empty());
    EXPECT_TRUE(Only("c.Update").empty());
    b->SetActive(true);
    EXPECT_EQ(Only(".OnEnable"), (std::vector<std::string>{"b.OnEnable", "c.OnEnable"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnlyWhenFirstActivated) {
    world.LoadSceneFromText("s", R"({"objects": [
      {"name": "Sleeper", "active": false, "components": [{"type": "Recorder", "Label": "s"}]}]})");
    EXPECT_TRUE(Journal().empty());
    // The argument true includes inactive objects, which this search needs because the sleeper has
    // not woken yet.
    auto sleepers = world.FindObjectsOfType<Recorder>(true);
    ASSERT_EQ(sleepers.size(), 1u);
    world.Advance(0.02f);
    EXPECT_TRUE(Journal().empty());
    sleepers[0]->gameObject().SetActive(true);
    // Activation brings the Awake that the load held back, followed by OnEnable. Start waits for
    // the next frame.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"s.Awake", "s.OnEnable"}));
    world.Advance(0.02f);
    EXPECT_EQ(Only(".Start").size(), 1u);
}

TEST_F(LifecycleTest, DisabledComponentSkipsUpdatesButGetsStartWhenEnabled) {
    world.LoadSceneFromText("s", R"({"objects": [
      {"name": "O", "components": [{"type": "Recorder", "Label": "o", "enabled": false}]}]})");
    // The object is active, so Awake runs even though the component is disabled; OnEnable, Start
    // and Update wait until it is enabled.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"o.Awake"}));
    world.Advance(0.02f);
    EXPECT_TRUE(Only(".Update").empty());
    auto* r = world.FindObjectOfType<Recorder>();
    r->SetEnabled(true);
    world.Advance(0.02f);
    EXPECT_EQ(Only(".Start").size(), 1u);
    EXPECT_EQ(Only(".Update").size(), 1u);
}

TEST_F(LifecycleTest, SceneLoadReplacesObjectsExceptThoseKeptAlive) {
    world.LoadSceneFromText("first", kTwoObjects);
    world.DontDestroyOnLoad(world.Find("A"));
    int loadedEvents = 0;
    std::string loadedName;
    // Subscribed after the first load, so the one event counted belongs to "second".
    world.SceneLoaded().Subscribe([&](const SceneInfo& s) {
        ++loadedEvents;
        loadedName = s.name;
    });
    world.LoadSceneFromText("second", R"({"objects": [{"name": "D"}]})");
    EXPECT_NE(world.Find("A"), nullptr);
    EXPECT_EQ(world.Find("B"), nullptr);
    EXPECT_NE(world.Find("D"), nullptr);
    EXPECT_EQ(world.ActiveSceneName(), "second");
    // "first" no longer counts as loaded, although its object A was kept.
    EXPECT_FALSE(world.IsSceneLoaded("first"));
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_EQ(loadedName, "second");
}

TEST_F(LifecycleTest, AdditiveLoadKeepsTheActiveScene) {
    world.LoadSceneFromText("main", kTwoObjects);
    world.LoadSceneFromText("extra", R"({"objects": [{"name": "E"}]})", LoadSceneMode::Additive);
    // A load in the default mode would have made "extra" the active scene and dropped A.
    EXPECT_EQ(world.ActiveSceneName(), "main");
    EXPECT_TRUE(world.IsSceneLoaded("extra"));
    EXPECT_NE(world.Find("A"), nullptr);
    EXPECT_NE(world.Find("E"), nullptr);
}

TEST_F(LifecycleTest, AddComponentWakesAtOnceOnAnActiveObject) {
    GameObject* o = world.CreateObject("Made");
    auto* r = o->AddComponent<Recorder>();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    EXPECT_EQ(r->Type(), ComponentTypes::Of<Recorder>());
    Journal().clear();
    // Only the component is destroyed here. The object stays, and GetComponent stops returning the
    // component as soon as it is marked.
    world.Destroy(r);  // outside a frame too, only marked until the next safe point
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    world.FlushDestroyed();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTest, ObjectDestroyingItselfInAwakeIsGoneAfterTheLoad) {
    world.LoadSceneFromText("s", R"({"objects": [
      {"name": "Brief", "components": [{"type": "Recorder", "Label": "x", "DestroySelfInAwake": true}]},
      {"name": "Stays"}]})");
    EXPECT_EQ(world.Find("Brief"), nullptr);
    EXPECT_NE(world.Find("Stays"), nullptr);
    // The mark set in Awake takes effect before Start is handed out, so a frame later no Start has
    // been recorded.
    world.Advance(0.02f);
    EXPECT_EQ(Only(".Start").size(), 0u);
}

TEST_F(LifecycleTest, QuitReachesEveryLiveComponentOnce) {
    struct Quitter : Component {
        // Set only after AddComponent returns, so it may not be used in Awake; the quit callback
        // comes later and finds it filled in.
        int* count;
        void OnApplicationQuit() override { ++*count; }
    };
    int count = 0;
    for (int i = 0; i < 3; ++i) world.CreateObject("q")->AddComponent<Quitter>()->count = &count;
    world.Quit();
    // The second call must add nothing: three components give 3, not 6.
    world.Quit();
    EXPECT_EQ(count, 3);
}

}  // namespace

namespace {

// Not registered: its type is its registered base's, which declares no frame callback, so
// the world must not take the base's (empty) list of passes for its own.
class UnregisteredTicker : public Finder {
public:
    // One counter for each frame pass, so a pass that skips this type shows up by itself.
    int fixed = 0, updates = 0, lates = 0;

protected:
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++updates; }
    void LateUpdate() override { ++lates; }
};

TEST_F(LifecycleTest, FramePassesReachOverridesOfTypesWithoutARegistrationOfTheirOwn) {
    auto* ticker = world.CreateObject("t")->AddComponent<UnregisteredTicker>();
    auto* recorder = world.CreateObject("r")->AddComponent<Recorder>();
    recorder->Label = "r";
    world.Advance(0.02f);
    world.Advance(0.02f);
    // Each frame is 0.02 s long, which is one fixed step, so two frames give two calls in every
    // pass.
    EXPECT_EQ(ticker->fixed, 2);
    EXPECT_EQ(ticker->updates, 2);
    EXPECT_EQ(ticker->lates, 2);
    // A registered type in the same world must go on getting its passes next to the unregistered
    // one.
    EXPECT_EQ(Only("r.Update").size(), 2u);
}

}  // namespace
