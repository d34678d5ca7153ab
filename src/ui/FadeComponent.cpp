/*
 * Eases the opacity of a full-screen picture towards a target and shows a second picture while the
 * client's scene lags behind the session's. Fade sets the start, target and rate, and Update does
 * the moving. The per-world FadeState makes sure a single instance carries on across scene loads.
 */
#include "ui/FadeComponent.h"

#include <algorithm>

#include "platform/math/Math.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiImage.h"

namespace {

struct FadeState {
    Ref<FadeComponent> instance;
};

}  // namespace

void FadeComponent::Awake() {
    // One fade for the whole run: it covers the loads from one scene to the next.
    FadeState& state = world().Statics<FadeState>();
    // A later copy, such as one placed in the next scene, removes its whole object and leaves the
    // registered instance untouched.
    if (state.instance && state.instance.Get() != this) {
        world().Destroy(&gameObject());
        return;
    }
    state.instance.Reset(this);
    world().DontDestroyOnLoad(&gameObject());
}

// The target starts equal to the configured Alpha, so the screen holds still until Fade is called.
void FadeComponent::Start() { alphaTarget = Alpha; }

void FadeComponent::Fade(float start, float end, float delay) {
    Alpha = Math::Clamp01(start);
    alphaTarget = Math::Clamp01(end);
    // Despite its name this is a rate: larger is faster, and 0 keeps Alpha at its start value.
    Delay = std::max(0.0f, delay);
}

bool FadeComponent::Loading() const {
    const NetworkManager* session = NetworkManager::singleton();
    return session && session->isClientActive() && !session->networkSceneName().empty() &&
           session->networkSceneName() != world().ActiveSceneName();
}

void FadeComponent::Update() {
    // With Delay 1 and a frame of 0.02 s, Alpha covers 2% of the remaining distance, so it slows
    // as it nears the target.
    const float t = Math::Clamp01(Delay * world().deltaTime());
    Alpha += (alphaTarget - Alpha) * t;
    if (UiImage* bg = BG.Get()) {
        bg->color.a = Alpha;
        // The easing only creeps towards 0, so below 0.01 the picture is switched off instead of
        // being left on almost invisible.
        bg->gameObject().SetActive(Alpha > 0.01f);
    }
    if (UiImage* loading = LoadingBG.Get()) loading->gameObject().SetActive(Loading());
}

KORVO_COMPONENT(FadeComponent, Field("BG", &FadeComponent::BG), Field("LoadingBG", &FadeComponent::LoadingBG),
                Field("Alpha", &FadeComponent::Alpha), Field("Delay", &FadeComponent::Delay),
                Message("FadeIn", &FadeComponent::FadeIn), Message("FadeOut", &FadeComponent::FadeOut))
