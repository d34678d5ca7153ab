/*
 * Stores a new sphere radius and reports the shape change, unless the radius is unchanged.
 */
#include "platform/physics/SphereCollider.h"

#include "platform/scene/ComponentType.h"

void SphereCollider::SetRadius(float newRadius) {
    if (radius == newRadius) return;
    radius = newRadius;
    ShapeChanged();
}

KORVO_COMPONENT(SphereCollider, Base<Collider>(), Field("radius", &SphereCollider::radius))
