/*
 * Finds or creates the scene's settings component and works out fog cover from its fields; nothing
 * is cached, so changed fields take effect at the next call.
 */
#include "platform/render/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/World.h"

RenderSettings* RenderSettings::Find(World& world) { return world.FindObjectOfType<RenderSettings>(); }

// Adds an object to the world when none is found, so code that only wants to look should call Find
// and handle null.
RenderSettings& RenderSettings::Get(World& world) {
    if (RenderSettings* settings = Find(world)) return *settings;
    return *world.CreateObject("RenderSettings")->AddComponent<RenderSettings>();
}

float RenderSettings::FogFactor(float distance) const {
    if (!Fog) return 0.0f;
    distance = std::max(distance, 0.0f);
    switch (Mode) {
        case FogMode::Linear: {
            const float span = FogEndDistance - FogStartDistance;
            // With no distance between start and end the fog becomes a hard step at the end
            // distance, avoiding a division by zero. Otherwise start 50 and end 300 give 0.5 at
            // 175 metres.
            if (span <= 0.0f) return distance >= FogEndDistance ? 1.0f : 0.0f;
            return Math::Clamp01((distance - FogStartDistance) / span);
        }
        // Density 0.01 at 100 metres gives 1 - e^-1, about 0.63.
        case FogMode::Exponential: return Math::Clamp01(1.0f - std::exp(-FogDensity * distance));
        case FogMode::ExponentialSquared: {
            const float d = FogDensity * distance;
            // The minus applies to the first d only, so the exponent is -(d squared). At density
            // 0.01 and 50 metres this gives about 0.22, against 0.39 in the plain exponential
            // mode.
            return Math::Clamp01(1.0f - std::exp(-d * d));
        }
    }
    return 0.0f;
}

RenderSettings::~RenderSettings() = default;

KORVO_ENUM(FogMode, {"Linear", 0}, {"Exponential", 1}, {"ExponentialSquared", 2})
KORVO_COMPONENT(RenderSettings, Field("SkyTint", &RenderSettings::SkyTint),
                Field("HorizonColour", &RenderSettings::HorizonColour), Field("Fog", &RenderSettings::Fog),
                Field("FogColour", &RenderSettings::FogColour), Field("FogMode", &RenderSettings::Mode),
                Field("FogDensity", &RenderSettings::FogDensity),
                Field("FogStartDistance", &RenderSettings::FogStartDistance),
                Field("FogEndDistance", &RenderSettings::FogEndDistance),
                Field("AmbientLight", &RenderSettings::AmbientLight))
