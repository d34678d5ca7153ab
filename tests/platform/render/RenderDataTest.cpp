// The render components as data: what scene files set, and the rules the renderer and the
// game read from them (fog, the sun, line points).
#include <gtest/gtest.h>

#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// One scene sets the fields of every render component, then a sample of each kind is read back:
// colours, enums, nested rectangles, vectors and flags. The raw string is parsed as it stands, so
// its keys must match what the loader accepts.
TEST(RenderDataTest, SceneFilesSetEveryRenderField) {
    World world;
    LogCapture log;
    ASSERT_TRUE(world.LoadSceneFromText("render", R"({"objects": [
      {"name": "Settings", "components": [{"type": "RenderSettings", "SkyTint": "#102030", "HorizonColour": [0.5, 0.6, 0.7],
        "Fog": true, "FogColour": [0.9, 0.8, 0.7], "FogMode": "ExponentialSquared", "FogDensity": 0.02,
        "FogStartDistance": 5, "FogEndDistance": 50, "AmbientLight": [0.1, 0.2, 0.3]}]},
      {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera", "FieldOfView": 70, "NearClipPlane": 0.1,
        "FarClipPlane": 500, "Depth": 2, "ClearFlags": "SolidColour", "BackgroundColour": [0, 1, 0],
        "Rect": {"X": 0.5, "Y": 0, "Width": 0.5, "Height": 1}, "CullingMask": 5}]},
      {"name": "Sun", "components": [{"type": "Light", "Type": "Directional", "Colour": [1, 0.5, 0.25], "Intensity": 1.5}]},
      {"name": "Lamp", "components": [{"type": "Light", "Type": "Point", "Range": 12}]},
      {"name": "Crate", "components": [{"type": "MeshRenderer", "Mesh": "Capsule", "Size": [1, 2, 1],
        "Colour": [1, 0, 0, 0.5], "Texture": "Textures/Crate", "TextureScale": [2, 3], "Unlit": true}]},
      {"name": "Tracer", "components": [{"type": "LineRenderer", "Points": [[0, 0, 0], [1, 2, 3]], "Width": 0.25,
        "Colour": [1, 1, 0], "UseWorldSpace": false, "Loop": true}]}
    ]})"));
    EXPECT_EQ(log.Count(LogKind::Error), 0);

    auto* settings = RenderSettings::Find(world);
    ASSERT_NE(settings, nullptr);
    // The second hex pair of #102030 is green: 0x20 is 32, and 32 / 255 is about 0.125.
    EXPECT_NEAR(settings->SkyTint.g, 0x20 / 255.0f, 1e-4f);
    // The scene key is FogMode while the member is Mode, so this also checks that the two names
    // are tied together.
    EXPECT_EQ(settings->Mode, FogMode::ExponentialSquared);
    EXPECT_TRUE(settings->Fog);
    EXPECT_FLOAT_EQ(settings->AmbientLight.b, 0.3f);

    auto* camera = Camera::Main(world);
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->FieldOfView, 70);
    EXPECT_EQ(camera->ClearFlags, CameraClearFlags::SolidColour);
    EXPECT_EQ(camera->Rect, (ViewportRect{0.5f, 0, 0.5f, 1}));
    // 5 is binary 101, which selects layers 0 and 2.
    EXPECT_EQ(camera->CullingMask, 5);

    auto* crate = world.Find("Crate")->GetComponent<MeshRenderer>();
    EXPECT_EQ(crate->Mesh, MeshKind::Capsule);
    EXPECT_EQ(crate->Texture, "Textures/Crate");
    EXPECT_EQ(crate->TextureScale, Vector2(2, 3));
    EXPECT_TRUE(crate->Unlit);
    // The fourth number of a colour array is its alpha.
    EXPECT_FLOAT_EQ(crate->Colour.a, 0.5f);

    auto* line = world.Find("Tracer")->GetComponent<LineRenderer>();
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_FALSE(line->UseWorldSpace);
    EXPECT_TRUE(line->Loop);
    // The scene also holds a point light, which must not be taken for the sun.
    EXPECT_EQ(Light::Sun(world)->gameObject().name(), "Sun");
}

// The bad enum value costs only its own object: the error names the value, the object is absent
// afterwards, and the next one still loads. The result of the load is left unchecked here.
TEST(RenderDataTest, AWrongMeshNameIsReportedAndTheObjectSkipped) {
    World world;
    LogCapture log;
    world.LoadSceneFromText("bad", R"({"objects": [
      {"name": "Odd", "components": [{"type": "MeshRenderer", "Mesh": "Teapot"}]},
      {"name": "Fine", "components": [{"type": "MeshRenderer", "Mesh": "Box"}]}]})");
    EXPECT_EQ(log.Count(LogKind::Error, "Teapot"), 1);
    EXPECT_EQ(world.Find("Odd"), nullptr);
    EXPECT_NE(world.Find("Fine"), nullptr);
}

TEST(RenderDataTest, FogFactorFollowsEachMode) {
    // This component belongs to no object or world; FogFactor needs nothing but the fields set
    // here.
    RenderSettings fog;
    fog.Fog = true;
    fog.FogStartDistance = 10;
    fog.FogEndDistance = 110;
    fog.FogDensity = 0.01f;
    struct Case {
        FogMode mode;
        float distance, expected;
    };
    // Linear fog is the share of the way from start to end, held within 0 and 1: at 60 m, (60 -
    // 10) / (110 - 10) = 0.5. The exponential modes ignore start and end: at 100 m density times
    // distance is 1, so both agree, while at 50 m the squared mode has 0.5 squared, or 0.25, in
    // the exponent.
    const Case cases[] = {
        {FogMode::Linear, 0, 0},       {FogMode::Linear, 10, 0},
        {FogMode::Linear, 60, 0.5f},   {FogMode::Linear, 500, 1},
        {FogMode::Exponential, 100, 1 - std::exp(-1.0f)},
        {FogMode::ExponentialSquared, 100, 1 - std::exp(-1.0f)},
        {FogMode::ExponentialSquared, 50, 1 - std::exp(-0.25f)},
    };
    for (const Case& c : cases) {
        fog.Mode = c.mode;
        EXPECT_NEAR(fog.FogFactor(c.distance), c.expected, 1e-5f) << static_cast<int>(c.mode) << " at " << c.distance;
    }
    fog.Mode = FogMode::Linear;
    // With both at 10 the fog becomes a step: nothing at 9 m, full at exactly 10 m.
    fog.FogEndDistance = fog.FogStartDistance;  // a wall of fog, not a division by zero
    EXPECT_EQ(fog.FogFactor(9.0f), 0.0f);
    EXPECT_EQ(fog.FogFactor(10.0f), 1.0f);
    // The switch wins over the mode: a million metres would otherwise be full fog.
    fog.Fog = false;
    EXPECT_EQ(fog.FogFactor(1e6f), 0.0f);
}

TEST(RenderDataTest, RenderSettingsGetCreatesOneWhenTheSceneHasNone) {
    World world;
    EXPECT_EQ(RenderSettings::Find(world), nullptr);
    RenderSettings& settings = RenderSettings::Get(world);
    settings.FogColour = Color{1, 0, 0, 1};
    // Comparing addresses shows that the second call finds the settings made by the first instead
    // of adding another.
    EXPECT_EQ(&RenderSettings::Get(world), &settings);
}

TEST(RenderDataTest, SunIsTheBrightestEnabledDirectionalLight) {
    World world;
    auto add = [&](const char* name, LightType type, float intensity) {
        auto* light = world.CreateObject(name)->AddComponent<Light>();
        light->Type = type;
        light->Intensity = intensity;
        return light;
    };
    add("Dim", LightType::Directional, 0.3f);
    Light* bright = add("Bright", LightType::Directional, 1.2f);
    // The strongest light of the three, but a point light, so its intensity must not make it the
    // sun.
    add("Lamp", LightType::Point, 5.0f);
    EXPECT_EQ(Light::Sun(world), bright);
    // A disabled light drops out of the choice, and the next brightest directional light takes
    // over.
    bright->SetEnabled(false);
    EXPECT_EQ(Light::Sun(world)->gameObject().name(), "Dim");

    Light* far = add("Far", LightType::Point, 1.0f);
    far->transform().SetPosition(Vector3(100, 0, 0));
    // Far is 10 m from the query point and Lamp, never moved, is much further away. With a limit
    // of 1 the closer light must win although Lamp is five times as intense.
    const auto nearest = Light::NearestPointLights(world, Vector3(90, 0, 0), 1);
    ASSERT_EQ(nearest.size(), 1u);
    EXPECT_EQ(nearest[0], far);
}

TEST(RenderDataTest, LocalLinePointsFollowTheirObject) {
    World world;
    GameObject* object = world.CreateObject("Line");
    object->transform().SetPosition(Vector3(10, 0, 0));
    object->transform().SetEulerAngles(Vector3(0, 90, 0));
    auto* line = object->AddComponent<LineRenderer>();
    line->SetPositions({Vector3(0, 0, 0), Vector3(0, 0, 2)});
    // Valid indices are 0 and 1; the call must neither grow the list nor fail, which the size
    // check below confirms.
    line->SetPosition(5, Vector3(9));  // out of range: ignored
    // Switched after the points were set, so the object's transform has to be applied when
    // WorldPoints is called, not when the points are stored.
    line->UseWorldSpace = false;
    const auto points = line->WorldPoints();
    ASSERT_EQ(points.size(), 2u);
    // The 90 degree turn takes (0, 0, 2) to (2, 0, 0), and the object's position adds 10, giving x
    // = 12. Rotation must come before translation.
    EXPECT_NEAR(points[1].x, 12.0f, 1e-4f);  // local +Z turned to world +X
    EXPECT_NEAR(points[1].z, 0.0f, 1e-4f);
}

}  // namespace
