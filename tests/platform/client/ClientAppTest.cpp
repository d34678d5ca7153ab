// The program loop: the order of the module hooks around the world's frame, quitting,
// window resizing and the frame budget.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/client/ClientApp.h"
#include "platform/client/ClientHooks.h"
#include "platform/client/ClientWindow.h"
#include "platform/render/FreeFlyCamera.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// The module and the probe both write here, which puts their calls into one sequence. The
// function-local static is built on first use, so it doesn't depend on the order of static
// initialisation. It lasts for the whole process, hence the clear in SetUp.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// Records the hooks; registered like every module, so it runs in every client test.
class RecordingModule : public ClientModule {
public:
    void Init(World&, ClientContext& context) override {
        Journal().push_back("Init " + std::to_string(context.drawableWidth) + "x" + std::to_string(context.drawableHeight));
    }
    bool HandleEvent(World&, const SDL_Event& event) override {
        // Only user events are recorded. SDL also queues window events of its own, and their
        // number would make the journal unpredictable.
        if (event.type == SDL_USEREVENT) Journal().push_back("Event");
        return false;
    }
    void BeforeFrame(World&) override { Journal().push_back("BeforeFrame"); }
    void DrawUi(World&) override {
        // Inside the ImGui frame: drawing is allowed here.
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(255, 0, 255, 255));
        Journal().push_back("DrawUi");
    }
    void Shutdown(World&) override { Journal().push_back("Shutdown"); }
};
KORVO_CLIENT_MODULE(RecordingModule);

class FrameProbe : public Component {
public:
    bool quitInFirstUpdate = false;

protected:
    void Update() override {
        Journal().push_back("Update");
        // The request is repeated on each Update while the flag is set. It is the frame count of 1
        // in the quitting test that shows the first request was enough.
        if (quitInFirstUpdate) world().RequestQuit();
    }
    void OnGUI() override { Journal().push_back("OnGUI"); }
};

class ClientAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        // A skip in SetUp keeps the test body from running, so the tests need no display check of
        // their own.
        if (!XvfbDisplay::Ensure(reason)) GTEST_SKIP() << reason;
        Journal().clear();
        options.width = 200;
        options.height = 150;
    }
    World world;
    ClientOptions options;
};

TEST_F(ClientAppTest, ModuleHooksBracketTheWorldFrame) {
    world.CreateObject("Probe")->AddComponent<FrameProbe>();
    {
        // The inner block destroys the app before the journal is compared. A second Shutdown
        // coming from the destructor would therefore appear as an extra entry and fail the test.
        ClientApp app(world, options);
        ASSERT_TRUE(app.Start());
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        // SDL copies the event into its queue, so the local variable need not outlive the call.
        // Pushed after Start and before the frame, it has to be delivered ahead of BeforeFrame.
        SDL_PushEvent(&event);
        ASSERT_TRUE(app.RunFrame());
        app.Stop();
    }
    // Other registered modules may record nothing; this one sees the whole sequence.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Init 200x150", "Event", "BeforeFrame", "Update", "OnGUI", "DrawUi",
                                                   "Shutdown"}));
}

TEST_F(ClientAppTest, TheLoopEndsWhenTheWorldAsksToQuit) {
    world.CreateObject("Probe")->AddComponent<FrameProbe>()->quitInFirstUpdate = true;
    ClientApp app(world, options);
    EXPECT_EQ(app.Run(), 0);
    // The frame that asked to quit is finished and counted, and no further one begins. Asking to
    // quit is a normal end, so the exit code is 0.
    EXPECT_EQ(app.framesRun(), 1);
}

TEST_F(ClientAppTest, FramesOptionBoundsTheRunAndAStoppedWorldStepsHeadless) {
    options.frames = 3;
    ClientApp app(world, options);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.framesRun(), 3);
    // The frame systems stay in the world but do nothing once the app is gone.
    world.Advance(0.02f);
}

TEST_F(ClientAppTest, AResizedWindowResizesTheWorldScreen) {
    ClientApp app(world, options);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.RunFrame());
    EXPECT_EQ(world.screen().width, 200);
    // The first frame has fixed the starting width of 200. The world's screen is read again only
    // after another frame, since that is where the new window size has to arrive.
    SDL_SetWindowSize(app.window().window(), 320, 180);
    ASSERT_TRUE(app.RunFrame());
    EXPECT_EQ(world.screen().width, 320);
    EXPECT_EQ(world.screen().height, 180);
}

TEST_F(ClientAppTest, TheLevelIsViewedThroughAFreeFlyingCameraAtTheGivenPose) {
    // Loaded by the program already (no such file exists): it is not loaded again.
    ASSERT_TRUE(world.LoadSceneFromText("courtyard", R"({"objects": [
      {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})"));
    // Must equal the name given to LoadSceneFromText, as that is how the scene already in the
    // world is matched to the option.
    options.level = "courtyard";
    options.frames = 1;
    // Three position values, then pitch 15 and yaw 90. The pose has to be parsed before the app is
    // constructed from these options.
    ASSERT_TRUE(ClientOptions::ParseCameraPose("10,20,30,15,90", options));
    ClientApp app(world, options);
    EXPECT_EQ(app.Run(), 0);
    GameObject* eye = world.Find("Eye");
    ASSERT_NE(eye, nullptr);
    // The scene text gives Eye only a Camera, so a FreeFlyCamera found here was added by the run.
    EXPECT_NE(eye->GetComponent<FreeFlyCamera>(), nullptr);
    EXPECT_EQ(eye->transform().position(), Vector3(10, 20, 30));
    EXPECT_NEAR(eye->GetComponent<FreeFlyCamera>()->yaw(), 90.0f, 1e-3f);
}

TEST_F(ClientAppTest, AMissingLevelFailsTheRun) {
    options.level = "no-such-level";
    ClientApp app(world, options);
    EXPECT_EQ(app.Run(), 1);
}

TEST(ClientOptionsTest, CameraPoseParsesThreeOrFiveNumbers) {
    struct Case {
        const char* text;
        bool ok;
        Vector3 position;
        float pitch, yaw;
    };
    // A pose is a position alone or a position with both angles. Four numbers would give a pitch
    // without a yaw and are refused, and so is an empty field. The nan row matters because the
    // standard number parsers accept that word, so the parser has to reject it itself.
    const Case cases[] = {
        {"1,2,3", true, {1, 2, 3}, 0, 0},
        {"-4.5, 10, 0.25,30,-90", true, {-4.5f, 10, 0.25f}, 30, -90},
        {"1,2", false, {}, 0, 0},
        {"1,2,3,4", false, {}, 0, 0},
        {"1,2,3,4,5,6", false, {}, 0, 0},
        {"1,,3", false, {}, 0, 0},
        {"1,2,x", false, {}, 0, 0},
        {"nan,2,3", false, {}, 0, 0},
        {"", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, otherwise hasCameraPose set by an accepted text would carry
        // over into the refused ones.
        ClientOptions options;
        EXPECT_EQ(ClientOptions::ParseCameraPose(c.text, options), c.ok) << c.text;
        EXPECT_EQ(options.hasCameraPose, c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(options.cameraPosition, c.position) << c.text;
        EXPECT_FLOAT_EQ(options.cameraPitch, c.pitch);
        EXPECT_FLOAT_EQ(options.cameraYaw, c.yaw);
    }
}

}  // namespace

KORVO_COMPONENT(FrameProbe)
