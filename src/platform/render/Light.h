#pragma once
// A light. The renderer lights the scene with one sun (the brightest enabled directional
// light, shining along its object's forward direction) plus the ambient light of
// RenderSettings, and with up to Light::kMaxPointLights point lights nearest the camera.

#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

enum class LightType { Directional = 0, Point = 1 };

class Light : public Component {
public:
    // Out of line: the type's vtable and type information live in its .cpp, so every program
    // that uses the type also links its data-file registration.
    ~Light() override;

    static constexpr int kMaxPointLights = 4;

    LightType Type = LightType::Directional;
    Color Colour{1.0f, 0.96f, 0.88f, 1.0f};
    float Intensity = 1.0f;
    float Range = 10.0f;  // point lights: no light beyond this distance

    // The sun: the enabled directional light on an active object with the highest intensity.
    static Light* Sun(World& world);
    // Enabled point lights on active objects, nearest to `point` first, at most `count`.
    static std::vector<Light*> NearestPointLights(World& world, const Vector3& point, int count);
};
