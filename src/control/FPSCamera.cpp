/*
 * Places the camera and the first-person item holder once a frame. LateUpdate either puts the
 * camera at the rig's origin or lets PlaceThirdPerson probe for walls, then reports a changed
 * IsThirdView and has Sway shift the holder. Start has to run first, because it stores the
 * holder's resting position and the directions Sway compares with. Without an FPSItemView the
 * whole frame update is skipped, camera placement included.
 */
#include "control/FPSCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/render/Camera.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// The nearest hit along the ray of a collider outside `self`'s hierarchy; its distance.
bool FirstForeignHit(const Vector3& origin, const Vector3& direction, float length, const Transform& self, float& distance) {
    // Written as a negated comparison so that a NaN length is refused as well as zero and negative
    // ones.
    if (!(length > 0.0f)) return false;
    // The first foreign hit is taken as the nearest, so this relies on RaycastAll giving its hits
    // in order of distance.
    for (const RaycastHit& hit : Physics::RaycastAll(origin, direction, length)) {
        Transform* t = hit.transform();
        // Compares roots, so `self` must itself be a root transform; a child passed here would
        // never match and the character would block its own camera.
        if (!t || &t->root() == &self) continue;
        distance = hit.distance;
        return true;
    }
    return false;
}

float SafeDot(const Vector3& a, const Vector3& b) {
    const float d = Math::Dot(Math::Normalized(a), Math::Normalized(b));
    // Normalizing a zero vector can give NaN, which would stay in the smoothed sway values for
    // good; 0 means no sway.
    return std::isfinite(d) ? d : 0.0f;
}

}  // namespace

void FPSCamera::Start() {
    if (GameObject* holder = FPSItemView.Get()) positionTmpOffset = holder->transform().localPosition();
    rootDirTmp = transform().root().forward();
    fpsDirTmp = transform().forward();
    isThirdViewTmp = IsThirdView;
}

void FPSCamera::LateUpdate() {
    GameObject* holder = FPSItemView.Get();
    if (!holder) return;
    const float dt = world().deltaTime();
    Camera* camera = MainCamera.Get();

    if (ShowsFirstPerson()) {
        if (camera) camera->transform().SetLocalPosition(Vector3(0));
        holder->transform().SetLocalScale(Vector3(1));
        if (GameObject* pointer = RayPointer.Get()) pointer->transform().SetRotation(transform().rotation());
    } else {
        PlaceThirdPerson(dt);
        // Zero scale makes the item models vanish while the holder object stays active.
        holder->transform().SetLocalScale(Vector3(0));
        if (camera && IsFreeView) {
            const Vector3 free(FreeViewOffset.x * ThirdViewInvert, FreeViewOffset.y, FreeViewOffset.z);
            camera->transform().SetLocalPosition(Math::Lerp(camera->transform().localPosition(), free, 30.0f * dt));
        }
    }

    // Compares the setting, not what is shown, so a scope that forces the first person for a while
    // sends no message.
    if (IsThirdView != isThirdViewTmp) {
        world().SendMessageUpwards(transform().root().gameObject(), "OnViewChanged");
        isThirdViewTmp = IsThirdView;
    }
    Sway(dt);
}

void FPSCamera::PlaceThirdPerson(float dt) {
    Camera* camera = MainCamera.Get();
    if (!camera) return;
    Transform& cam = camera->transform();
    const Transform& self = transform().root();
    // An invert of -1 mirrors the shoulder: an offset x of 1 becomes -1. The zoom multiplier
    // changes only the distance behind.
    const float side = ThirdViewOffset.x * static_cast<float>(ThirdViewInvert);
    const Vector3 shoulder(side, ThirdViewOffset.y, ThirdViewOffset.z * ThirdViewZoomMult);

    // First from the eye sideways and up to the shoulder point, then from there backwards;
    // each leg stops short of the first wall it meets, so the camera never ends up beyond a
    // wall beside or behind the head, and keeps its height when pulled in.
    const Vector3 eye = transform().position();
    const Vector3 lateral = transform().TransformDirection(Vector3(shoulder.x, shoulder.y, 0.0f));
    const float lateralLength = Math::Magnitude(lateral);
    float reach = lateralLength;
    float blocked = 0.0f;
    bool pulled = false;
    const Vector3 lateralDir = lateralLength > 0.0f ? lateral / lateralLength : Vector3(0);
    if (FirstForeignHit(eye, lateralDir, lateralLength + kWallMargin, self, blocked)) {
        // With a lateral length of 1 and a wall 0.5 from the eye, the probe of 1.2 finds it and
        // reach becomes 0.3. A wall nearer than the margin gives 0, never a negative reach.
        reach = std::min(reach, std::max(0.0f, blocked - kWallMargin));
        pulled = true;
    }
    const Vector3 origin = eye + lateralDir * reach;

    // Backwards as far as the camera is or is heading, whichever is farther, so a wall is
    // found before the camera glides into it.
    const Vector3 backward = transform().TransformDirection(Vector3(0.0f, 0.0f, shoulder.z));
    const float backLength = Math::Magnitude(backward);
    const Vector3 back = backLength > 0.0f ? backward / backLength : Vector3(0);
    float distance = backLength;
    const float length = std::max(Math::Distance(origin, cam.position()), backLength) + kWallMargin;
    float wall = 0.0f;
    if (FirstForeignHit(origin, back, length, self, wall)) {
        distance = std::min(backLength, std::max(0.0f, wall - kWallMargin));
        pulled = true;
    }
    // A blocked camera jumps straight to its place, since easing would leave it inside the wall
    // for some frames.
    if (pulled) {
        cam.SetPosition(origin + back * distance);
        return;
    }
    // At 60 frames per second the factor is 0.5, so half of the remaining way is covered each
    // frame.
    cam.SetLocalPosition(Math::Lerp(cam.localPosition(), shoulder, 30.0f * dt));
}

void FPSCamera::Sway(float dt) {
    GameObject* holder = FPSItemView.Get();
    const Transform& root = transform().root();
    // For an upright body, last frame's forward against the present right axis is the sine of the
    // turn made since: 0 when still, about 0.17 in size for 10 degrees, which a HorizonSway of 0.4
    // turns into 0.07.
    const float h = SafeDot(root.right(), rootDirTmp);
    const float v = SafeDot(transform().up(), fpsDirTmp);
    float targetH = h * HorizonSway;
    float targetV = v * VerticalSway;
    // While an aim offset is set the sway fades to zero, so the item settles exactly on the aim
    // position.
    if (aimOffset != Vector3(0)) targetH = targetV = 0.0f;
    rootDirHDot = Math::Lerp(rootDirHDot, targetH, 10.0f * dt);
    rootDirVDot = Math::Lerp(rootDirVDot, targetV, 10.0f * dt);
    swayOffset = Vector3(rootDirHDot, rootDirVDot, swayOffset.z);
    holder->transform().SetLocalPosition(
        Math::Lerp(holder->transform().localPosition(), positionTmpOffset - swayOffset + aimOffset, 5.0f * dt));
    // Stored after use, so the next call measures one frame's turn.
    rootDirTmp = root.forward();
    fpsDirTmp = transform().forward();
}

KORVO_COMPONENT(FPSCamera, Field("ThirdViewOffset", &FPSCamera::ThirdViewOffset),
                Field("FreeViewOffset", &FPSCamera::FreeViewOffset),
                Field("ThirdViewZoomMult", &FPSCamera::ThirdViewZoomMult),
                Field("ThirdViewInvert", &FPSCamera::ThirdViewInvert), Field("MainCamera", &FPSCamera::MainCamera),
                Field("FPSItemView", &FPSCamera::FPSItemView), Field("RayPointer", &FPSCamera::RayPointer),
                Field("HorizonSway", &FPSCamera::HorizonSway), Field("VerticalSway", &FPSCamera::VerticalSway),
                Message("HideWhenScoping", &FPSCamera::HideWhenScoping))
