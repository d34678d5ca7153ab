#pragma once
// The look of a scene: sky gradient, fog and ambient light. One per scene (the first found
// counts); game code changes it at run time (the day-night cycle), and the renderer reads it
// every frame. Without one the defaults below apply.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

enum class FogMode { Linear = 0, Exponential = 1, ExponentialSquared = 2 };

class RenderSettings : public Component {
public:
    // Out of line: the type's vtable and type information live in its .cpp, so every program
    // that uses the type also links its data-file registration.
    ~RenderSettings() override;

    Color SkyTint{0.32f, 0.52f, 0.82f, 1.0f};        // the sky straight up
    Color HorizonColour{0.72f, 0.82f, 0.92f, 1.0f};  // the sky at the horizon (and below it)
    bool Fog = false;
    Color FogColour{0.70f, 0.76f, 0.82f, 1.0f};
    FogMode Mode = FogMode::Linear;
    float FogDensity = 0.01f;        // exponential modes
    float FogStartDistance = 0.0f;   // linear mode, metres from the camera
    float FogEndDistance = 300.0f;
    Color AmbientLight{0.38f, 0.40f, 0.45f, 1.0f};

    // The scene's settings, or null when it has none.
    static RenderSettings* Find(World& world);
    // The scene's settings, created on an object "RenderSettings" when it has none.
    static RenderSettings& Get(World& world);

    // How much fog covers a point at `distance` metres: 0 none, 1 only fog.
    float FogFactor(float distance) const;
};
