/*
 * Holds a polyline's points and hands them out in world space, converting local ones through the
 * object's transform on each call.
 */
#include "platform/render/LineRenderer.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/Transform.h"

void LineRenderer::SetPosition(int index, const Vector3& point) {
    if (index >= 0 && index < positionCount()) Points[static_cast<size_t>(index)] = point;
}

// Returns a copy in both cases, so later edits to Points do not reach a list already handed out.
std::vector<Vector3> LineRenderer::WorldPoints() const {
    if (UseWorldSpace) return Points;
    std::vector<Vector3> out;
    out.reserve(Points.size());
    for (const Vector3& p : Points) out.push_back(transform().TransformPoint(p));
    return out;
}

LineRenderer::~LineRenderer() = default;

KORVO_COMPONENT(LineRenderer, Field("Points", &LineRenderer::Points), Field("Width", &LineRenderer::Width),
                Field("Colour", &LineRenderer::Colour), Field("UseWorldSpace", &LineRenderer::UseWorldSpace),
                Field("Loop", &LineRenderer::Loop))
