#pragma once
// The visual tracer of a shot: flies straight ahead along its forward axis at Speed and is
// destroyed lifeTime seconds after it starts. It deals no damage; firearms create it locally.

#include "platform/scene/Component.h"

class ProjectileMove : public Component {
public:
    float Speed = 100.0f;   // metres per second
    float lifeTime = 1.0f;  // seconds

protected:
    void Start() override;
    void Update() override;
};
