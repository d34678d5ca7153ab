#pragma once
// The spectator camera of a match scene: it hovers at PositionOffset from what it looks at
// (the ragdoll root of a dead body once the body has one) and turns towards it. The
// free-fly camera on the same object takes over in free spectating (PlayerManager::SpectreMode).
// On a headless peer the camera and listener it switches are plain data and draw nothing.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class SpectreCamera : public Component {
public:
    Vector3 LookAtPosition{0};
    Vector3 PositionOffset{0, 2, 3};
    Ref<GameObject> LookAtObject;
    bool useragdoll = false;  // the target turned into a ragdoll: follow its root from now on
    bool lookAtSomething = false;
    Ref<Component> audioListener;

    // Enables or disables the camera and its audio listener.
    void Active(bool active);
    void LookingAt(Vector3 position) { LookAtPosition = position; }
    // A new target starts without a ragdoll of its own.
    void LookingAtObject(GameObject* obj) {
        LookAtObject.Reset(obj);
        useragdoll = false;
    }

protected:
    void Start() override;
    void Update() override;
};
