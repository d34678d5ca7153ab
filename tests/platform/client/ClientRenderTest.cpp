// The renderer under Xvfb and Mesa: known scenes rendered to PNG files and checked pixel by
// pixel, as the game sees them.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "XvfbDisplay.h"
#include "platform/assets/TerrainData.h"
#include "platform/client/ClientApp.h"
#include "platform/render/Camera.h"
#include "platform/render/Terrain.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    Rgb At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

::testing::AssertionResult Near(const Rgb& actual, float r, float g, float b, int tolerance) {
    const Rgb expected{static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
                       static_cast<int>(std::lround(b * 255))};
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << ") is not (" << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

class ClientRenderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;

    void SetUp() override {
        std::string reason;
        if (!XvfbDisplay::Ensure(reason)) GTEST_SKIP() << reason;
        file_ = (fs::temp_directory_path() / ("korvo-shot-" + std::to_string(getpid()) + ".png")).string();
    }
    void TearDown() override {
        if (!file_.empty()) fs::remove(file_);
    }

    // Runs the client on the world for `frames` frames and reads the screenshot back.
    Shot Render(int frames = 2) {
        ClientOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.frames = frames;
        options.screenshotPath = file_;
        ClientApp app(world, options);
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.framesRun(), frames);
        Shot shot;
        int channels = 0;
        unsigned char* data = stbi_load(file_.c_str(), &shot.width, &shot.height, &channels, 3);
        if (!data) {
            ADD_FAILURE() << "no screenshot at " << file_;
            return shot;
        }
        shot.pixels.assign(data, data + static_cast<size_t>(shot.width) * shot.height * 3);
        stbi_image_free(data);
        EXPECT_EQ(shot.width, kWidth);
        EXPECT_EQ(shot.height, kHeight);
        return shot;
    }

    // Flat ground far and wide in front of the camera, lit from straight above.
    void AddGround() {
        auto* terrain = world.Find("Ground")->GetComponent<Terrain>();
        terrain->SetData(TerrainData::FromHeights(2, 2, {0, 0, 0, 0}));
    }

    World world;
    std::string file_;
};

// Camera 2 m up looking along +Z, a red unlit box 10 m ahead, ground lit by a sun straight
// above, fog from 40 m to 150 m, and a yellow line above the box.
const char* kKnownScene = R"({"objects": [
  {"name": "Settings", "components": [{"type": "RenderSettings", "SkyTint": [0.1, 0.3, 0.9],
    "HorizonColour": [0.7, 0.8, 0.9], "Fog": true, "FogColour": [0.9, 0.5, 0.2], "FogMode": "Linear",
    "FogStartDistance": 40, "FogEndDistance": 150, "AmbientLight": [0.3, 0.3, 0.3]}]},
  {"name": "Sun", "rotation": [90, 0, 0], "components": [{"type": "Light", "Type": "Directional",
    "Colour": [1, 1, 1], "Intensity": 1}]},
  {"name": "Eye", "tag": "MainCamera", "position": [0, 2, -10], "components": [{"type": "Camera",
    "FieldOfView": 60, "FarClipPlane": 3000}]},
  {"name": "RedBox", "position": [0, 2, 0], "components": [{"type": "MeshRenderer", "Mesh": "Box",
    "Size": [2, 2, 2], "Colour": [1, 0, 0], "Unlit": true}]},
  {"name": "Ground", "position": [-1500, 0, -100], "components": [{"type": "Terrain", "Size": [3000, 10, 3000]},
    {"type": "MeshRenderer", "Mesh": "Terrain", "Colour": [0.2, 0.6, 0.2]}]},
  {"name": "Wire", "components": [{"type": "LineRenderer", "Points": [[-20, 3.5, 0], [20, 3.5, 0]],
    "Width": 0.4, "Colour": [1, 1, 0]}]}
]})";

TEST_F(ClientRenderTest, KnownSceneShowsSkyTintRedBoxFogAndLitGround) {
    LogCapture log;
    ASSERT_TRUE(world.LoadSceneFromText("known", kKnownScene));
    AddGround();
    const Shot shot = Render();
    ASSERT_FALSE(shot.pixels.empty());
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);

    EXPECT_TRUE(Near(shot.At(160, 1), 0.1f, 0.3f, 0.9f, 3)) << "sky tint at the top";
    EXPECT_TRUE(Near(shot.At(100, 1), 0.1f, 0.3f, 0.9f, 3)) << "sky tint across the top";
    EXPECT_TRUE(Near(shot.At(160, 120), 1, 0, 0, 2)) << "red box in the centre";
    EXPECT_TRUE(Near(shot.At(140, 105), 1, 0, 0, 2)) << "red box around the centre";
    // Just below the horizon the ground is some 200 m away: only fog.
    EXPECT_TRUE(Near(shot.At(10, 122), 0.9f, 0.5f, 0.2f, 4)) << "fog colour on far terrain";
    EXPECT_TRUE(Near(shot.At(310, 122), 0.9f, 0.5f, 0.2f, 4)) << "fog colour on far terrain";
    // Near ground, unfogged: green times (ambient + sun) = 0.2, 0.6, 0.2 times 1.3.
    EXPECT_TRUE(Near(shot.At(160, 236), 0.26f, 0.78f, 0.26f, 4)) << "lit ground near the camera";
    // The line, 1.5 m above the box's centre 10 m away, crosses row 89.
    EXPECT_TRUE(Near(shot.At(40, 89), 1, 1, 0, 3)) << "line renderer";
}

TEST_F(ClientRenderTest, FieldOfViewAndClipPlanesShapeTheView) {
    ASSERT_TRUE(world.LoadSceneFromText("known", kKnownScene));
    AddGround();
    auto* camera = Camera::Main(world);
    ASSERT_NE(camera, nullptr);
    struct Case {
        const char* what;
        float fov, nearPlane, farPlane;
        bool redAtCentre, redOffCentre;
    };
    // Off centre: 60 pixels right of the centre, outside the box at 60 degrees, inside at 20.
    const Case cases[] = {
        {"wide view", 60, 0.3f, 3000, true, false},
        {"narrow view magnifies", 20, 0.3f, 3000, true, true},
        {"box beyond the far plane", 60, 0.3f, 5, false, false},
        {"box nearer than the near plane", 60, 12, 3000, false, false},
    };
    for (const Case& c : cases) {
        camera->FieldOfView = c.fov;
        camera->NearClipPlane = c.nearPlane;
        camera->FarClipPlane = c.farPlane;
        const Shot shot = Render(1);
        ASSERT_FALSE(shot.pixels.empty());
        EXPECT_EQ(Near(shot.At(160, 120), 1, 0, 0, 2), c.redAtCentre) << c.what;
        EXPECT_EQ(Near(shot.At(220, 120), 1, 0, 0, 2), c.redOffCentre) << c.what;
    }
}

TEST_F(ClientRenderTest, CamerasDrawInDepthOrderIntoTheirRectsWithTheirLayers) {
    ASSERT_TRUE(world.LoadSceneFromText("two", R"({"objects": [
      {"name": "Settings", "components": [{"type": "RenderSettings", "SkyTint": [0.1, 0.3, 0.9]}]},
      {"name": "Overlay", "position": [1000, 2, -10], "components": [{"type": "Camera", "Depth": 1,
        "ClearFlags": "SolidColour", "BackgroundColour": [0, 0, 1], "CullingMask": 1,
        "Rect": {"X": 0.5, "Y": 0, "Width": 0.5, "Height": 1}}]},
      {"name": "Main", "tag": "MainCamera", "position": [0, 2, -10], "components": [{"type": "Camera", "Depth": 0}]},
      {"name": "White", "position": [1000, 2, 0], "components": [{"type": "MeshRenderer", "Size": [3, 3, 3],
        "Colour": [1, 1, 1], "Unlit": true}]},
      {"name": "HiddenGreen", "layer": 8, "position": [1000, 2, -5], "components": [{"type": "MeshRenderer",
        "Size": [2, 2, 2], "Colour": [0, 1, 0], "Unlit": true}]}
    ]})"));
    const Shot shot = Render(1);
    ASSERT_FALSE(shot.pixels.empty());
    // The main camera fills the left half with sky; the overlay, drawn after it, owns the right.
    EXPECT_TRUE(Near(shot.At(80, 1), 0.1f, 0.3f, 0.9f, 3));
    EXPECT_TRUE(Near(shot.At(310, 5), 0, 0, 1, 1)) << "the overlay's clear colour";
    // The overlay's view centre: the green box on layer 8 is not in its mask, the white one shows.
    EXPECT_TRUE(Near(shot.At(240, 120), 1, 1, 1, 1));
}

}  // namespace
