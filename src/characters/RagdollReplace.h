#pragma once
// Settles a dead body: it falls freely for at least DisableDelay seconds, and once its main
// rigid part has come to rest (squared speed at most 0.01) every rigid body of it turns
// kinematic, every collider goes and this component removes itself.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class RagdollReplace : public Component {
public:
    float DisableDelay = 5.0f;
    Ref<GameObject> RootRagdoll;  // the main rigid part; the first descendant with a body when unset
    double timeTemp = 0.0;

protected:
    void Start() override;
    void Update() override;
};
