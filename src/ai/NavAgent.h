#pragma once
// A navigation agent object glued to an owner: it jumps to the owner once DistanceLimit or
// more away, and destroys itself when the owner is gone or shrunk to nothing (scale 1e-6).

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class NavMeshAgent;

class NavAgent : public Component {
public:
    Ref<GameObject> Owner;
    float DistanceLimit = 1.0f;
    bool Show = false;

    void SetTarget(Vector3 pos);

protected:
    void Start() override;
    void Update() override;

private:
    Ref<NavMeshAgent> navMeshAgent_;
};
