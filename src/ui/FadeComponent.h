#pragma once
// A full-screen fade: BG (a white picture over the whole screen, tinted with opacity Alpha)
// follows alphaTarget at a rate of Delay per second (the interpolation factor is clamped to
// 0..1, so a long frame or a large Delay lands on the target instead of overshooting), and
// LoadingBG covers the screen while this peer's client has not loaded the session's scene.
// Both sit on a canvas above the other screens. One fade lives for the whole run (a second
// copy destroys itself; the first survives scene loads).

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiImage;

class FadeComponent : public Component {
public:
    Ref<UiImage> BG;
    Ref<UiImage> LoadingBG;
    float Alpha = 0.0f;
    float alphaTarget = 0.0f;
    float Delay = 0.5f;

    void Fade(float start, float end, float delay);
    void Fade(float start, float end) { Fade(start, end, 1.0f); }
    // For data bindings: FadeIn clears a white screen, FadeOut covers the screen.
    void FadeIn() { Fade(1.0f, 0.0f); }
    void FadeOut() { Fade(0.0f, 1.0f); }
    // The session's client is still loading the scene it was sent to.
    bool Loading() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
};
