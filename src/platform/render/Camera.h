#pragma once
// A view into the world. Every enabled camera on an active object renders, in ascending
// Depth, into its Rect of the window; a later camera draws over the earlier ones (clearing
// only what its ClearFlags say). Plain data plus the view maths, which headless code (aiming,
// screen markers) uses as well.
//
// Screen points are in pixels with the origin at the bottom-left of the window; z is the
// distance in metres in front of the camera (negative behind it).

#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

enum class CameraClearFlags { Skybox = 0, SolidColour = 1, DepthOnly = 2, Nothing = 3 };

// A part of the window in fractions of its size, origin at the bottom-left.
struct ViewportRect {
    float X = 0, Y = 0, Width = 1, Height = 1;
    bool operator==(const ViewportRect&) const = default;
};

class Camera : public Component {
public:
    // Out of line: the type's vtable and type information live in its .cpp, so every program
    // that uses the type also links its data-file registration.
    ~Camera() override;

    float FieldOfView = 60.0f;  // vertical, degrees
    float NearClipPlane = 0.3f;
    float FarClipPlane = 1000.0f;
    float Depth = 0.0f;
    CameraClearFlags ClearFlags = CameraClearFlags::Skybox;
    Color BackgroundColour{0.19f, 0.30f, 0.47f, 1.0f};  // for SolidColour
    ViewportRect Rect;
    int CullingMask = -1;  // bit n set: objects on layer n are drawn

    // The enabled camera tagged "MainCamera" on an active object, or null.
    static Camera* Main(World& world);
    // Every enabled camera on an active object, in ascending Depth (creation order for ties).
    static std::vector<Camera*> AllInDepthOrder(World& world);

    bool SeesLayer(int layer) const;
    // Pixel rectangle {x, y, width, height} of this camera in a window of the given size.
    Vector4 PixelRect(int screenWidth, int screenHeight) const;
    float Aspect(int screenWidth, int screenHeight) const;

    // World to OpenGL eye space (looking along -Z), ignoring the object's scale.
    Matrix4 ViewMatrix() const;
    // Eye space to clip space with OpenGL's [-1, 1] depth range.
    Matrix4 ProjectionMatrix(float aspect) const;

    // In a window of the given size; the overloads without a size use the world's screen.
    Vector3 WorldToScreenPoint(const Vector3& worldPoint, int screenWidth, int screenHeight) const;
    Vector3 WorldToScreenPoint(const Vector3& worldPoint) const;
    // The world direction (unit length) from the camera's position through a screen point.
    Vector3 ScreenPointToDirection(const Vector2& screenPoint, int screenWidth, int screenHeight) const;
    Vector3 ScreenPointToDirection(const Vector2& screenPoint) const;
};
KORVO_DECLARE_RECORD(ViewportRect);
