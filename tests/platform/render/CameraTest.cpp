/*
 * Checks how a camera maps world points to window pixels and back, how its viewport and layer mask
 * limit it, and how a world orders its cameras. Each test builds cameras through one helper in a
 * fresh world, and no frame is advanced, so the answers follow from the fields and transform as
 * they stand at the call.
 */
#include "platform/render/Camera.h"

#include <gtest/gtest.h>

#include "platform/scene/World.h"

namespace {

class CameraTest : public ::testing::Test {
protected:
    Camera* MakeCamera(const char* name, const Vector3& position, const Vector3& euler) {
        GameObject* object = world.CreateObject(name);
        object->transform().SetPosition(position);
        object->transform().SetEulerAngles(euler);
        return object->AddComponent<Camera>();
    }
    World world;
};

TEST_F(CameraTest, WorldToScreenPointPlacesPointsAroundTheViewCentre) {
    Camera* camera = MakeCamera("Eye", Vector3(0, 2, -10), Vector3(0, 0, 0));
    const int w = 800, h = 600;
    const Vector3 ahead = camera->WorldToScreenPoint(Vector3(0, 2, 10), w, h);
    EXPECT_NEAR(ahead.x, 400.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 300.0f, 1e-3f);
    EXPECT_NEAR(ahead.z, 20.0f, 1e-3f);
    const Vector3 right = camera->WorldToScreenPoint(Vector3(3, 2, 10), w, h);
    const Vector3 above = camera->WorldToScreenPoint(Vector3(0, 5, 10), w, h);
    EXPECT_GT(right.x, 400.0f);  // +X is right
    EXPECT_GT(above.y, 300.0f);  // origin at the bottom: up is larger
    // The point is 10 m behind the eye, so its depth comes out negative; callers have to test z
    // before they use x and y.
    EXPECT_LT(camera->WorldToScreenPoint(Vector3(0, 2, -20), w, h).z, 0.0f) << "behind the camera";
    // The top edge of the view is half the vertical field of view above the axis.
    const float top = 20.0f * std::tan(30.0f * Math::Deg2Rad);
    EXPECT_NEAR(camera->WorldToScreenPoint(Vector3(0, 2 + top, 10), w, h).y, 600.0f, 1e-2f);
}

TEST_F(CameraTest, ScreenPointToDirectionInvertsWorldToScreenPoint) {
    Camera* camera = MakeCamera("Eye", Vector3(5, 3, 1), Vector3(20, 130, 0));
    // On 1280 x 720 this viewport starts at (320, 72) and is 640 x 576 pixels, so an offset or
    // aspect that only one direction applies breaks the round trip.
    camera->Rect = ViewportRect{0.25f, 0.1f, 0.5f, 0.8f};
    camera->FieldOfView = 75;
    const int w = 1280, h = 720;
    // The second target lies in front of the camera but far outside its view: the inverse has to
    // hold for off-screen points too.
    for (const Vector3 target : {Vector3(10, 0, -3), Vector3(0, 4, -8), Vector3(12, 2, 0)}) {
        const Vector3 screen = camera->WorldToScreenPoint(target, w, h);
        ASSERT_GT(screen.z, 0.0f);
        const Vector3 direction = camera->ScreenPointToDirection(Vector2(screen.x, screen.y), w, h);
        const Vector3 expected = Math::Normalized(target - camera->transform().position());
        EXPECT_NEAR(glm::dot(direction, expected), 1.0f, 1e-4f);
    }
}

TEST_F(CameraTest, PixelRectAndAspectFollowTheViewportRect) {
    Camera* camera = MakeCamera("Eye", Vector3(0), Vector3(0));
    camera->Rect = ViewportRect{0.5f, 0.0f, 0.5f, 1.0f};
    EXPECT_EQ(camera->PixelRect(1000, 500), Vector4(500, 0, 500, 500));
    EXPECT_FLOAT_EQ(camera->Aspect(1000, 500), 1.0f);
    // Across, 0.8 to 1.3 is cut at 1, leaving 200 of 1000 pixels; upwards, -0.5 to 1.5 is cut to
    // the full 500.
    camera->Rect = ViewportRect{0.8f, -0.5f, 0.5f, 2.0f};  // clipped to the window
    EXPECT_EQ(camera->PixelRect(1000, 500), Vector4(800, 0, 200, 500));
}

TEST_F(CameraTest, CamerasSortByDepthAndMainNeedsTheTag) {
    Camera* back = MakeCamera("Back", Vector3(0), Vector3(0));
    Camera* overlay = MakeCamera("Overlay", Vector3(0), Vector3(0));
    Camera* front = MakeCamera("Front", Vector3(0), Vector3(0));
    back->Depth = -1;
    overlay->Depth = 5;
    front->Depth = 0;
    // Creation order was back, overlay, front, so only sorting by Depth gives this result.
    EXPECT_EQ(Camera::AllInDepthOrder(world), (std::vector<Camera*>{back, front, overlay}));
    overlay->SetEnabled(false);
    EXPECT_EQ(Camera::AllInDepthOrder(world), (std::vector<Camera*>{back, front}));

    EXPECT_EQ(Camera::Main(world), nullptr);
    front->gameObject().SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(world), front);
}

TEST_F(CameraTest, CullingMaskSelectsLayers) {
    Camera* camera = MakeCamera("Eye", Vector3(0), Vector3(0));
    EXPECT_TRUE(camera->SeesLayer(0));
    EXPECT_TRUE(camera->SeesLayer(31));
    camera->CullingMask = (1 << 3) | (1 << 8);
    EXPECT_TRUE(camera->SeesLayer(8));
    EXPECT_FALSE(camera->SeesLayer(0));
    // Layers 0 to 31 have a bit in the mask; 32 is past the last one and must give false.
    EXPECT_FALSE(camera->SeesLayer(32));
}

}  // namespace
