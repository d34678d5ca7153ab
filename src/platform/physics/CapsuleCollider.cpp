/*
 * Setters store a capsule's dimensions unchecked and call ShapeChanged only when the value
 * differs, so repeating the current value has no effect; writing the public fields directly skips
 * that call.
 */
#include "platform/physics/CapsuleCollider.h"

#include "platform/scene/ComponentType.h"

void CapsuleCollider::SetRadius(float newRadius) {
    if (radius == newRadius) return;
    radius = newRadius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float newHeight) {
    if (height == newHeight) return;
    height = newHeight;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    if (direction == axis) return;
    direction = axis;
    ShapeChanged();
}

KORVO_COMPONENT(CapsuleCollider, Base<Collider>(), Field("radius", &CapsuleCollider::radius),
                Field("height", &CapsuleCollider::height), Field("direction", &CapsuleCollider::direction))
