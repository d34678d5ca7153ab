/*
 * Picks the cameras to render and converts between world space, OpenGL's eye and clip space, and
 * window pixels. Projecting a point and casting a ray back through a pixel share PixelRect, Aspect
 * and the same field-of-view clamp, which keeps the two directions consistent for one window size.
 * Nothing is cached: each call reads the transform and fields afresh.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/World.h"

// With several matches the first one found wins; Depth plays no part.
Camera* Camera::Main(World& world) {
    for (Camera* camera : world.FindObjectsOfType<Camera>())
        if (camera->enabled() && camera->CompareTag("MainCamera")) return camera;
    return nullptr;
}

std::vector<Camera*> Camera::AllInDepthOrder(World& world) {
    std::vector<Camera*> cameras;
    for (Camera* camera : world.FindObjectsOfType<Camera>())
        if (camera->enabled()) cameras.push_back(camera);
    // A plain sort could reorder cameras of equal Depth and so change which one draws on top.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->Depth < b->Depth; });
    return cameras;
}

bool Camera::SeesLayer(int layer) const {
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, so such layers
    // count as unseen.
    if (layer < 0 || layer > 31) return false;
    return (static_cast<unsigned>(CullingMask) >> layer) & 1u;
}

Vector4 Camera::PixelRect(int screenWidth, int screenHeight) const {
    const float x0 = Math::Clamp01(Rect.X), y0 = Math::Clamp01(Rect.Y);
    // The edges are clamped, not the size, so a rectangle that sticks out is cut off: X 0.75 with
    // Width 0.5 ends at 1, which in an 800 pixel window gives x 600 and width 200.
    const float x1 = Math::Clamp01(Rect.X + Rect.Width), y1 = Math::Clamp01(Rect.Y + Rect.Height);
    const float w = static_cast<float>(std::max(screenWidth, 0)), h = static_cast<float>(std::max(screenHeight, 0));
    return Vector4(std::round(x0 * w), std::round(y0 * h), std::round((x1 - x0) * w), std::round((y1 - y0) * h));
}

float Camera::Aspect(int screenWidth, int screenHeight) const {
    const Vector4 r = PixelRect(screenWidth, screenHeight);
    // In this vector z is the width and w the height; an empty rectangle gives 1 instead of a
    // division by zero.
    return r.w > 0 && r.z > 0 ? r.z / r.w : 1.0f;
}

Matrix4 Camera::ViewMatrix() const {
    // The world is left-handed (+Z forward); OpenGL's eye space looks along -Z.
    const Matrix4 pose = glm::translate(Matrix4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    // The flip comes after the inverse pose, so a point 5 metres ahead gets an eye z of -5.
    return glm::scale(Matrix4(1.0f), Vector3(1, 1, -1)) * glm::inverse(pose);
}

Matrix4 Camera::ProjectionMatrix(float aspect) const {
    const float fov = Math::Clamp(FieldOfView, 0.01f, 179.0f) * Math::Deg2Rad;
    const float nearPlane = std::max(NearClipPlane, 1e-4f);
    // Equal planes would make the projection divide by zero, so far stays slightly beyond near.
    const float farPlane = std::max(FarClipPlane, nearPlane * 1.001f);
    return glm::perspective(fov, aspect > 0 ? aspect : 1.0f, nearPlane, farPlane);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& worldPoint, int screenWidth, int screenHeight) const {
    const Vector4 rect = PixelRect(screenWidth, screenHeight);
    const Vector4 eye = ViewMatrix() * Vector4(worldPoint, 1.0f);
    const Vector4 clip = ProjectionMatrix(Aspect(screenWidth, screenHeight)) * eye;
    const float distance = -eye.z;
    // A point in the camera's own plane has no projection, so the rectangle's centre stands in.
    // Behind the camera w is negative and x and y come out mirrored; check the sign of z before
    // using them.
    if (std::fabs(clip.w) < 1e-6f) return Vector3(rect.x + rect.z * 0.5f, rect.y + rect.w * 0.5f, distance);
    const float ndcX = clip.x / clip.w, ndcY = clip.y / clip.w;
    return Vector3(rect.x + (ndcX * 0.5f + 0.5f) * rect.z, rect.y + (ndcY * 0.5f + 0.5f) * rect.w, distance);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& worldPoint) const {
    const ScreenInfo& s = world().screen();
    return WorldToScreenPoint(worldPoint, s.width, s.height);
}

Vector3 Camera::ScreenPointToDirection(const Vector2& screenPoint, int screenWidth, int screenHeight) const {
    const Vector4 rect = PixelRect(screenWidth, screenHeight);
    const float ndcX = rect.z > 0 ? (screenPoint.x - rect.x) / rect.z * 2.0f - 1.0f : 0.0f;
    const float ndcY = rect.w > 0 ? (screenPoint.y - rect.y) / rect.w * 2.0f - 1.0f : 0.0f;
    // At depth 1 the view reaches tan(fov / 2) up and down. With 90 degrees and a 2:1 rectangle,
    // the middle of the right edge becomes (2, 0, 1) before normalizing.
    const float tanHalf = std::tan(Math::Clamp(FieldOfView, 0.01f, 179.0f) * Math::Deg2Rad * 0.5f);
    const float aspect = Aspect(screenWidth, screenHeight);
    // In the camera's own (left-handed) frame: x right, y up, z forward.
    const Vector3 local(ndcX * tanHalf * aspect, ndcY * tanHalf, 1.0f);
    return Math::Normalized(transform().TransformDirection(local));
}

Vector3 Camera::ScreenPointToDirection(const Vector2& screenPoint) const {
    const ScreenInfo& s = world().screen();
    return ScreenPointToDirection(screenPoint, s.width, s.height);
}

Camera::~Camera() = default;

// The numbers repeat those of the enum in the header; keep both in step.
KORVO_ENUM(CameraClearFlags, {"Skybox", 0}, {"SolidColour", 1}, {"DepthOnly", 2}, {"Nothing", 3})
KORVO_RECORD(ViewportRect, Field("X", &ViewportRect::X), Field("Y", &ViewportRect::Y),
             Field("Width", &ViewportRect::Width), Field("Height", &ViewportRect::Height))
KORVO_COMPONENT(Camera, Field("FieldOfView", &Camera::FieldOfView), Field("NearClipPlane", &Camera::NearClipPlane),
                Field("FarClipPlane", &Camera::FarClipPlane), Field("Depth", &Camera::Depth),
                Field("ClearFlags", &Camera::ClearFlags), Field("BackgroundColour", &Camera::BackgroundColour),
                Field("Rect", &Camera::Rect), Field("CullingMask", &Camera::CullingMask))
