// The interface in the real client: canvases, texts, the immediate-mode GUI and toasts drawn
// through ImGui under Xvfb, and SDL's device events reaching the input state and the
// interface's buttons.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "XvfbDisplay.h"
#include "platform/client/ClientApp.h"
#include "platform/client/ClientHooks.h"
#include "platform/client/ClientWindow.h"
#include "platform/client/InputClientModule.h"
#include "platform/device/Device.h"
#include "platform/gui/Gui.h"
#include "platform/input/Input.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

namespace fs = std::filesystem;

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Rows are packed without padding, three bytes a pixel, top row first: in a 320-pixel-wide
    // shot, (160, 120) starts at byte (120 * 320 + 160) * 3 = 115680. Nothing checks the range,
    // and a failed Render returns an empty image, so tests assert the width before they sample.
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    // The tolerance applies to each channel separately, not to their sum.
    bool Is(int x, int y, int r, int g, int b, int tolerance = 8) const {
        const unsigned char* p = At(x, y);
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    // Pixels inside the rectangle that differ from (r, g, b).
    int CountOther(int x0, int y0, int x1, int y1, int r, int g, int b) const {
        // The right and bottom edges are excluded, so (20, 150) to (140, 210) covers 120 * 60 =
        // 7200 pixels. The wider tolerance of 24 keeps faint blending at edges from being counted.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (!Is(x, y, r, g, b, 24)) ++n;
        return n;
    }
};

// Draws at fixed screen rectangles, given as x, y, width and height. The text and GUI test counts
// pixels in the same areas: the box spans 20-140 by 150-210 and the button 200-280 by 150-180.
// Move them together.
class GuiProbe : public Component {
protected:
    void OnGUI() override {
        Gui::Box({20, 150, 120, 60}, "Box");
        Gui::Label({25, 175, 110, 30}, "<color=yellow>Label</color>");
        Gui::Button({200, 150, 80, 30}, "Go");
    }
};

class UiClientTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;

    void SetUp() override {
        std::string reason;
        if (!XvfbDisplay::Ensure(reason)) GTEST_SKIP() << reason;
        // The process id keeps test processes running side by side from overwriting each other's
        // shots. The name is set only after the display check, so it stays empty in a skipped
        // test.
        file_ = (fs::temp_directory_path() / ("korvo-ui-" + std::to_string(getpid()) + ".png")).string();
        // Device::ShowToast is called without naming a world, so the fixture's world is made
        // current before any test body runs.
        world.MakeCurrent();
        canvas = world.CreateObject("Canvas")->AddComponent<Canvas>();
        // Keeps one canvas unit equal to one pixel, so element positions can be compared directly
        // with screenshot coordinates.
        canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    }
    // Runs after a skipped SetUp as well, which is why the empty name is checked. KORVO_KEEP_SHOTS
    // names an existing directory where each shot is kept under its test's name. The copy must
    // come before the removal, and the existence check covers tests that take no screenshot.
    void TearDown() override {
        if (const char* keep = std::getenv("KORVO_KEEP_SHOTS"); keep && !file_.empty() && fs::exists(file_))
            fs::copy_file(file_, std::string(keep) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                          fs::copy_options::overwrite_existing);
        if (!file_.empty()) fs::remove(file_);
    }

    // Takes x and y from the canvas's top left corner, downwards, as in the screenshot. Anchors
    // and pivot all sit at (0, 1), the top left in the interface's upward-pointing axes, hence the
    // negated y. Element("Play", 100, 100, 80, 40) thus covers 100-180 by 100-140, with its centre
    // at (140, 120).
    GameObject* Element(const char* name, float x, float y, float w, float h) {
        GameObject* o = world.CreateObject(name, &canvas->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
        rt->anchoredPosition = {x, -y};
        rt->sizeDelta = {w, h};
        return o;
    }
    // Each call adds a new last child to the canvas, so the order of calls is the drawing order,
    // and a backdrop has to be made first.
    UiImage* Box(const char* name, float x, float y, float w, float h, Color c) {
        auto* image = Element(name, x, y, w, h)->AddComponent<UiImage>();
        image->color = c;
        return image;
    }

    // Plays a whole run of the client, which leaves its last picture in file_, then reads that
    // file back. A missing file is recorded as a failure without ending the test, so the caller
    // gets an image of width 0 and has to stop on it.
    Image Render(int frames = 2) {
        ClientOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.frames = frames;
        options.screenshotPath = file_;
        ClientApp app(world, options);
        EXPECT_EQ(app.Run(), 0);
        Image image;
        int channels = 0;
        // The final 3 makes stb_image deliver RGB whatever the file holds, which the size computed
        // below relies on. `channels` only receives the file's own count.
        unsigned char* data = stbi_load(file_.c_str(), &image.width, &image.height, &channels, 3);
        if (!data) {
            ADD_FAILURE() << "no screenshot at " << file_;
            return image;
        }
        image.rgb.assign(data, data + static_cast<size_t>(image.width) * image.height * 3);
        stbi_image_free(data);
        return image;
    }

    World world;
    Canvas* canvas = nullptr;
    std::string file_;
};

}  // namespace

TEST_F(UiClientTest, CanvasElementsDrawInHierarchyOrder) {
    Box("Backdrop", 0, 0, kWidth, kHeight, {0, 0, 0, 1});
    Box("Red", 110, 90, 100, 60, {1, 0, 0, 1});
    Box("Blue", 10, 10, 60, 40, {0, 0, 1, 1});
    Box("Green", 40, 30, 60, 40, {0, 1, 0, 1});  // later sibling over part of Blue
    auto* half = Box("Bar", 200, 10, 100, 20, {1, 1, 1, 1});
    half->imageType = UiImageType::Filled;
    // The bar spans x 200 to 300, so half of it ends at 250. The samples at 220 and 280 lie well
    // to either side of that edge.
    half->fillAmount = 0.5f;
    const Image shot = Render();
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_TRUE(shot.Is(160, 120, 255, 0, 0)) << "red in the centre";
    EXPECT_TRUE(shot.Is(20, 20, 0, 0, 255)) << "blue where nothing covers it";
    // Blue covers 10-70 by 10-50 and Green 40-100 by 30-70, so (50, 40) lies in both and shows
    // which was drawn last.
    EXPECT_TRUE(shot.Is(50, 40, 0, 255, 0)) << "green over blue";
    EXPECT_TRUE(shot.Is(220, 20, 255, 255, 255)) << "the filled half of the bar";
    EXPECT_TRUE(shot.Is(280, 20, 0, 0, 0)) << "the empty half";
}

TEST_F(UiClientTest, TextsAndImmediateModeGuiAndToastsDraw) {
    Box("Backdrop", 0, 0, kWidth, kHeight, {0, 0, 0, 1});
    auto* text = Element("Title", 10, 10, 300, 40)->AddComponent<UiText>();
    text->text = "你好 <color=#00ff00>Korvo</color>";
    text->fontSize = 24;
    world.CreateObject("Probe")->AddComponent<GuiProbe>();
    Device::ShowToast("Saved");
    const Image shot = Render();
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_GT(shot.CountOther(10, 10, 310, 50, 0, 0, 0), 40) << "the title's glyphs";
    int green = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 310; ++x)
            if (shot.At(x, y)[1] > 150 && shot.At(x, y)[0] < 80) ++green;
    EXPECT_GT(green, 10) << "the tagged word in green";
    EXPECT_GT(shot.CountOther(20, 150, 140, 210, 0, 0, 0), 1000) << "the GUI box";
    EXPECT_GT(shot.CountOther(200, 150, 280, 180, 0, 0, 0), 1000) << "the GUI button";
    EXPECT_GT(shot.CountOther(100, 190, 220, 220, 0, 0, 0), 100) << "the toast near the bottom";
}

TEST_F(UiClientTest, SdlMouseEventsClickInterfaceButtons) {
    auto* button = Element("Play", 100, 100, 80, 40)->AddComponent<UiButton>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    ClientOptions options;
    options.width = kWidth;
    options.height = kHeight;
    ClientApp app(world, options);
    ASSERT_TRUE(app.Start());
    // Press and release are both queued before the single frame below. A click that begins and
    // ends within one frame must still be reported, and only once.
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(app.window().window());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        // The centre of the button, which covers 100-180 by 100-140.
        e.button.x = 140;
        e.button.y = 120;
        SDL_PushEvent(&e);
    }
    ASSERT_TRUE(app.RunFrame());
    app.Stop();
    EXPECT_EQ(clicks, 1);
}

// The translation alone: SDL events into the input state, without a window.
TEST(InputClientModuleTest, TranslatesDeviceEvents) {
    World world;
    world.MakeCurrent();
    InputClientModule module;
    InputState& input = Input::StateOf(world);
    // Takes the event by value, so the variables below can be altered and sent again. The module
    // is driven directly, and the results are read only after world.Advance has run a frame.
    auto send = [&](SDL_Event e) { module.HandleEvent(world, e); };

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_W;
    send(key);
    // Only the scancode changes. W stays held, as no key-up is ever sent for it, and the focus
    // check at the end depends on that.
    key.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    send(key);
    key.key.repeat = 1;  // an auto-repeat: an editing press, not a new key press
    send(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "é");
    send(text);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    send(motion);
    motion.motion.which = SDL_TOUCH_MOUSEID;  // synthesised from a touch: ignored
    motion.motion.x = 300;
    send(motion);
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // SDL reports a stick pushed up as negative, while the Vertical axis is positive upwards, so
    // full deflection must come out as +1.
    axis.caxis.value = -32767;
    send(axis);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 987654321;
    // SDL gives touch positions as fractions of the window, not as pixels.
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    send(finger);
    world.Advance(0.02f);

    EXPECT_TRUE(input.KeyDown(KeyCode::W));
    EXPECT_TRUE(input.Key(KeyCode::Backspace));
    // Two Backspace presses, the second an auto-repeat, and the typed letter. The W key-down adds
    // no entry, since characters arrive through SDL_TEXTINPUT.
    ASSERT_EQ(input.textEvents().size(), 3u);
    EXPECT_EQ(input.textEvents()[0].key, KeyCode::Backspace);
    EXPECT_EQ(input.textEvents()[1].key, KeyCode::Backspace);
    EXPECT_EQ(input.textEvents()[2].text, "é");
    EXPECT_EQ(input.mousePosition(), Vector2(30, 40));
    // Five pixels of motion give 0.5. The touch-made event still carried xrel 5, so counting it
    // would change this value as well as the position.
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 0.5f, 1e-5f);
    EXPECT_NEAR(Input::GetAxis("Vertical"), 1.0f, 1e-5f) << "stick up";
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].fingerId, 0) << "finger ids become small numbers";

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    send(focus);
    world.Advance(0.02f);
    EXPECT_FALSE(input.Key(KeyCode::W)) << "nothing stays held when the window loses focus";
    EXPECT_EQ(InputClientModule::KeyFromScancode(SDL_SCANCODE_LSHIFT), KeyCode::LeftShift);
    // SDL numbers the digit row from 1 to 9 and puts 0 last, so a mapping that counts up from 0
    // would get this key wrong.
    EXPECT_EQ(InputClientModule::KeyFromScancode(SDL_SCANCODE_0), KeyCode::Alpha0);
    EXPECT_EQ(InputClientModule::KeyFromScancode(SDL_SCANCODE_F12), KeyCode::F12);
}
