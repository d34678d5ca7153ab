/*
 * Adds a turn every frame whose size follows the sine of world time, so its direction reverses
 * every π seconds.
 */
#include "control/CameraSwing.h"

#include <cmath>

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void CameraSwing::Update() {
    const float s = std::sin(static_cast<float>(world().time()));
    transform().SetLocalRotation(transform().localRotation() * Math::Euler(Speed * s));
}

KORVO_COMPONENT(CameraSwing, Field("Speed", &CameraSwing::Speed))
