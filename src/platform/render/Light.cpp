/*
 * Chooses the lights a scene is lit by, scanning the world's Light components afresh on each call
 * and caching nothing, so a changed light counts from the next call on.
 */
#include "platform/render/Light.h"

#include <algorithm>

#include "platform/scene/World.h"

// The strict comparison keeps the first light found on a tie, and a lone directional light is
// taken even at intensity 0.
Light* Light::Sun(World& world) {
    Light* sun = nullptr;
    for (Light* light : world.FindObjectsOfType<Light>())
        if (light->enabled() && light->Type == LightType::Directional && (!sun || light->Intensity > sun->Intensity))
            sun = light;
    return sun;
}

std::vector<Light*> Light::NearestPointLights(World& world, const Vector3& point, int count) {
    std::vector<std::pair<float, Light*>> found;
    for (Light* light : world.FindObjectsOfType<Light>())
        if (light->enabled() && light->Type == LightType::Point && light->Intensity > 0 && light->Range > 0)
            found.emplace_back(Math::SqrMagnitude(light->transform().position() - point), light);
    // Squared distances sort in the same order as real ones, and the stable sort leaves equally
    // distant lights in the order found.
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Light*> out;
    for (auto& [distance, light] : found) {
        // The size is compared as a signed int, so a count of 0 or less gives an empty list.
        if (static_cast<int>(out.size()) >= count) break;
        out.push_back(light);
    }
    return out;
}

Light::~Light() = default;

KORVO_ENUM(LightType, {"Directional", 0}, {"Point", 1})
KORVO_COMPONENT(Light, Field("Type", &Light::Type), Field("Colour", &Light::Colour), Field("Intensity", &Light::Intensity),
                Field("Range", &Light::Range))
