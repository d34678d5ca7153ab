/*
 * Resizes a box, reporting a shape change only when the size differs, and registers the component.
 */
#include "platform/physics/BoxCollider.h"

#include "platform/scene/ComponentType.h"

void BoxCollider::SetSize(const Vector3& newSize) {
    if (size == newSize) return;
    size = newSize;
    ShapeChanged();
}

KORVO_COMPONENT(BoxCollider, Base<Collider>(), Field("size", &BoxCollider::size))
