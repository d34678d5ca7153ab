#pragma once
// The HUD's aim marks for the first-person item of the local playing character: the
// crosshair while aiming normally, the scope picture while aiming down a scope (a firearm
// that hides itself when zoomed), and the hit mark for HitDuration seconds after a shot of
// the local player hurt someone (the HUD passes "HitConfirm" on as Hit()). Nothing shows
// without a live playing character with a player controller.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class Crosshair : public Component {
public:
    Ref<GameObject> CrosshairImg;
    Ref<GameObject> CrosshairZoomImg;
    Ref<GameObject> CrosshairHit;
    float HitDuration = 0.2f;
    double timeTemp = -1e9;

    void Hit();
    void HideAll();

protected:
    void LateUpdate() override;
};
