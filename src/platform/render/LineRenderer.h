#pragma once
// A polyline of constant width facing the camera (tracers, aim lines, the zone's edge).
// Points are in world space, or in the object's local space when UseWorldSpace is false.

#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class LineRenderer : public Component {
public:
    // Out of line: the type's vtable and type information live in its .cpp, so every program
    // that uses the type also links its data-file registration.
    ~LineRenderer() override;

    std::vector<Vector3> Points;
    float Width = 0.1f;  // metres
    Color Colour{1, 1, 1, 1};
    bool UseWorldSpace = true;
    bool Loop = false;  // joins the last point to the first

    int positionCount() const { return static_cast<int>(Points.size()); }
    void SetPositions(std::vector<Vector3> points) { Points = std::move(points); }
    // Ignored outside [0, positionCount()).
    void SetPosition(int index, const Vector3& point);
    // The points in world space.
    std::vector<Vector3> WorldPoints() const;
};
