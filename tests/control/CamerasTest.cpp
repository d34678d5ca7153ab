// The free-flying camera, the smoothed mouse look, the orbit camera and the swinging camera
// on the manual clock, driven by scripted input: movement, turns that wrap without drifting
// or snapping, pitch limits, smoothing, and the orbit around a target.

#include <cmath>

#include <gtest/gtest.h>

#include "control/CameraSwing.h"
#include "control/FPSFlyCamera.h"
#include "control/MouseLooking.h"
#include "control/OrbitCamera.h"
#include "platform/input/ScriptedInput.h"
#include "platform/scene/World.h"

namespace {

constexpr float kFrame = 0.02f;

class Cameras : public ::testing::Test {
protected:
    World world;
    ScriptedInput input{world};
    void SetUp() override { world.MakeCurrent(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Advance(kFrame);
    }
};

}  // namespace

TEST_F(Cameras, FlyCameraMovesTurnsAndWrapsWithoutSnapping) {
    auto* fly = world.CreateObject("Fly")->AddComponent<FPSFlyCamera>();
    Frames(1);
    input.PressKey(KeyCode::W);
    Frames(100);  // the keys' axis ramps up within a third of a second
    input.ReleaseKey(KeyCode::W);
    const float plain = fly->transform().position().z;
    EXPECT_GT(plain, 15.0f);
    EXPECT_LT(plain, 20.0f);
    input.PressKey(KeyCode::LeftShift);
    input.PressKey(KeyCode::W);
    Frames(50);
    EXPECT_GT(fly->transform().position().z - plain, 15.0f) << "twice as fast with Shift";
    input.ReleaseKey(KeyCode::W);
    input.ReleaseKey(KeyCode::LeftShift);

    // 250 pixels a frame turn 375 degrees: the same heading as 15, never beyond a turn.
    input.MoveMouseBy(Vector2(250, 0));
    Frames(1);
    EXPECT_NEAR(fly->rotationX, 15.0f, 1e-3f);
    input.MoveMouseBy(Vector2(0, -1000));
    Frames(1);
    EXPECT_NEAR(fly->rotationY, fly->maximumY, 1e-4f);
}

TEST_F(Cameras, MouseLookSmoothsAndKeepsTheTargetWithinATurn) {
    auto* look = world.CreateObject("Head")->AddComponent<MouseLooking>();
    Frames(1);
    input.MoveMouseBy(Vector2(20, 0));  // 30 degrees
    Frames(1);
    EXPECT_NEAR(look->rotationX, 10.0f, 1e-3f) << "a third of the gap";
    Frames(40);
    EXPECT_NEAR(look->rotationX, 30.0f, 1e-2f);
    for (int i = 0; i < 40; ++i) {
        input.MoveMouseBy(Vector2(100, 0));
        Frames(1);
        ASSERT_LT(std::abs(look->rotationX), 360.0f);
        ASSERT_LT(std::abs(look->rotationXtemp - look->rotationX), 2 * 150.0f) << "the target never drifts away";
    }
    look->Stun(10);
    Frames(1);
    EXPECT_NEAR(look->stunY, 9.5f, 1e-4f);
}

TEST_F(Cameras, OrbitCameraCirclesItsTargetAtItsDistance) {
    GameObject* target = world.CreateObject("Target");
    target->transform().SetPosition(Vector3(3, 1, 2));
    auto* orbit = world.CreateObject("Orbit")->AddComponent<OrbitCamera>();
    orbit->Target.Reset(target);
    orbit->distance = 4;
    Frames(1);
    EXPECT_NEAR(Math::Distance(orbit->transform().position(), target->transform().position()), 4.0f, 1e-3f);
    orbit->Aim(0, -50);  // far down: the pitch stops at its upper limit
    Frames(1);
    EXPECT_NEAR(orbit->y, orbit->yMaxLimit, 1e-4f);
    EXPECT_NEAR(Math::Distance(orbit->transform().position(), target->transform().position()), 4.0f, 1e-3f);
    EXPECT_GT(orbit->transform().position().y, target->transform().position().y) << "looking down from above";
}

TEST_F(Cameras, SwingTurnsBySineOfTheClock) {
    auto* swing = world.CreateObject("Swing")->AddComponent<CameraSwing>();
    swing->Speed = Vector3(0, 1, 0);
    Frames(10);
    EXPECT_GT(std::abs(swing->transform().localEulerAngles().y), 0.0f);
    swing->Speed = Vector3(0);
    const Quaternion before = swing->transform().localRotation();
    Frames(5);
    const Quaternion after = swing->transform().localRotation();
    EXPECT_NEAR(std::abs(before.x * after.x + before.y * after.y + before.z * after.z + before.w * after.w), 1.0f, 1e-6f)
        << "no speed, no swing";
}
