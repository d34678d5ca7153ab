/*
 * Drives a free-flying camera with scripted keys and mouse and reads back its position and angles.
 * Input takes effect only when the world advances, so each test sets keys or mouse movement first,
 * then runs frames, then checks. All frames last 0.02 s.
 */
#include "platform/render/FreeFlyCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/scene/World.h"

namespace {

class FreeFlyCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* object = world.CreateObject("Viewer");
        object->transform().SetPosition(Vector3(0, 10, 0));
        fly = object->AddComponent<FreeFlyCamera>();
        world.Advance(0.02f);  // Start
    }
    // Rounding matters: 0.02 has no exact float value, so truncating the quotient could lose a
    // frame.
    void Run(float seconds) { world.AdvanceFrames(static_cast<int>(std::lround(seconds / 0.02f)), 0.02f); }
    World world;
    // Built from the world, so it must stay declared after it: members are constructed in order
    // and destroyed in reverse.
    ScriptedInput input{world};
    FreeFlyCamera* fly = nullptr;
};

TEST_F(FreeFlyCameraTest, MovesAlongTheViewAndRisesWithTheKeys) {
    fly->SetAngles(0, 90);  // looking along +X
    input.PressKey(KeyCode::W);
    Run(1.0f);
    input.ReleaseKey(KeyCode::W);
    const Vector3 moved = fly->transform().position();
    EXPECT_GT(moved.x, 15.0f) << "about MoveSpeed metres, less the axis's ramp up";
    EXPECT_LT(moved.x, 25.5f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
    EXPECT_NEAR(moved.y, 10.0f, 1e-3f);

    Run(0.5f);  // the forward axis falls back to rest
    const Vector3 before = fly->transform().position();
    input.PressKey(KeyCode::E);
    input.PressKey(KeyCode::LeftShift);
    Run(0.5f);
    // Straight up at the fast speed for the whole half second.
    EXPECT_NEAR(fly->transform().position().y - before.y, 0.5f * fly->MoveSpeed * fly->FastMultiplier, 1e-2f);
    // Unchanged x shows that the forward axis had come to rest before the climb began.
    EXPECT_NEAR(fly->transform().position().x, before.x, 1e-3f);
}

TEST_F(FreeFlyCameraTest, TheMouseTurnsTheViewOnlyWhileTheRightButtonIsHeld) {
    input.MoveMouseBy(Vector2(100, 0));
    // This frame uses up the first movement, so it cannot leak into the turn measured below.
    world.Advance(0.02f);
    EXPECT_FLOAT_EQ(fly->yaw(), 0.0f);
    input.PressMouse(1);
    world.Advance(0.02f);
    EXPECT_TRUE(Input::StateOf(world).pointerLocked());
    input.MoveMouseBy(Vector2(100, 0));   // 100 pixels right: 100 x 0.1 x LookSpeed degrees
    // Unclamped, this would be 300 degrees at the same rate as the yaw; looking up is negative
    // pitch, hence MinPitch.
    input.MoveMouseBy(Vector2(0, -1000));  // far up: pitch stops at its limit
    world.Advance(0.02f);
    EXPECT_NEAR(fly->yaw(), 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(fly->pitch(), fly->MinPitch);
    input.ReleaseMouse(1);
    world.Advance(0.02f);
    EXPECT_FALSE(Input::StateOf(world).pointerLocked());
}

}  // namespace
