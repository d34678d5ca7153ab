#pragma once
// The spectator camera of a match scene. While its follow behaviour (this component) is
// enabled it hovers at PositionOffset from what it looks at (the ragdoll root of a dead
// body, once it has one) and turns towards it. The free-fly camera on the same object takes
// over in spectate mode (PlayerManager::SpectreMode). It draws nothing on a headless peer:
// the camera and listener it switches are plain data there.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class SpectreCamera : public Component {
public:
    Vector3 LookAtPosition{0};
    Vector3 PositionOffset{0, 2, 3};
    Ref<GameObject> LookAtObject;
    bool useragdoll = false;  // never cleared once a ragdoll was seen
    bool lookAtSomething = false;
    Ref<Component> audioListener;

    // Enables or disables the camera and its audio listener.
    void Active(bool active);
    void LookingAt(Vector3 position) { LookAtPosition = position; }
    void LookingAtObject(GameObject* obj) { LookAtObject.Reset(obj); }

protected:
    void Start() override;
    void Update() override;
};
