#pragma once
// A smoothed mouse look for a camera or a head: the look axes move target angles, the angles
// follow them by 1/delayMouse of the gap each frame, with an optional slow aim noise (scaled
// by the held breath) and a decaying vertical stun. Holdbreath and Stun are driven by
// whatever the templates bind to them (scopes, hits).

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class MouseLooking : public Component {
public:
    float sensitivityX = 15.0f;
    float sensitivityY = 15.0f;
    float minimumX = -360.0f;
    float maximumX = 360.0f;
    float minimumY = -60.0f;
    float maximumY = 60.0f;
    float delayMouse = 3.0f;
    float noiseX = 0.1f;
    float noiseY = 0.1f;
    bool Noise = false;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationXtemp = 0.0f;
    float rotationYtemp = 0.0f;
    Quaternion originalRotation{1, 0, 0, 0};
    float noisedeltaX = 0.0f;
    float noisedeltaY = 0.0f;
    float stunY = 0.0f;
    float breathHolderValtarget = 1.0f;
    float breathHolderVal = 1.0f;

    void Holdbreath(float val) { breathHolderValtarget = val; }
    void Stun(float val) { stunY = val; }

protected:
    void Start() override;
    void Update() override;
};
