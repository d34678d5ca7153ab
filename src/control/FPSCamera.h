#pragma once
// The first-person camera rig, a child of the character: holds the rendering camera, the
// holder of the first-person item models and the shooting ray's direction source. Every
// frame it keeps the camera at the eye in the first person, or behind the shoulder in the
// third person (pushed in front of any wall in between), sways the item with the body's
// turning, and announces a change of view with "OnViewChanged" to the character's root.
//
// "HideWhenScoping" (bool), broadcast by the item in the hands: whether its scope forces the
// first-person view while aiming.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class Camera;

class FPSCamera : public Component {
public:
    Vector3 ThirdViewOffset{1, 0, -2};
    Vector3 FreeViewOffset{0, 0, -10};
    float ThirdViewZoomMult = 1.0f;
    int ThirdViewInvert = 1;
    Ref<Camera> MainCamera;
    Ref<GameObject> FPSItemView;
    Ref<GameObject> RayPointer;
    float HorizonSway = 0.4f;
    float VerticalSway = 0.4f;
    Vector3 aimOffset{0};
    bool IsThirdView = false;
    bool IsFreeView = false;
    bool zooming = false;
    bool hideWhenScoping = false;
    Vector3 swayOffset{0};
    Vector3 positionTmpOffset{0};
    Vector3 rootDirTmp{0};
    Vector3 fpsDirTmp{0};
    float rootDirHDot = 0.0f;
    float rootDirVDot = 0.0f;
    Vector3 rootDifPos{0};
    bool isThirdViewTmp = false;

    // How far in front of a wall the third-person camera stays.
    static constexpr float kWallMargin = 0.2f;

    void Aim(Vector3 offset) { aimOffset = offset; }
    void Zoom() {}
    void HideWhenScoping(bool hide) { hideWhenScoping = hide; }
    // Whether the camera shows the first person now (also while scoping in the third).
    bool ShowsFirstPerson() const { return !IsThirdView || (zooming && hideWhenScoping); }

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void PlaceThirdPerson(float dt);
    void Sway(float dt);
};
