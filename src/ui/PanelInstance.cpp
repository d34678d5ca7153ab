/*
 * Carries out the showing and closing of a single page, leaving the wait for a closing animation
 * to PanelsManager.
 */
#include "ui/PanelInstance.h"

#include "platform/anim/Animator.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

void PanelInstance::Awake() { FindAnimator(); }

void PanelInstance::FindAnimator() {
    if (runtimeAnim) return;
    runtimeAnim.Reset(GetComponent<Animator>());
    hasAnimator = static_cast<bool>(runtimeAnim);
}

bool PanelInstance::Animates() const {
    const Animator* anim = runtimeAnim.Get();
    return anim && anim->isActiveAndEnabled() && anim->HasParameter("Open");
}

void PanelInstance::OpenPanel(bool active) {
    FindAnimator();
    // Already true when a close begins; for an animated page the switcher sets it back to false
    // while the animation plays.
    isClosed = !active;
    if (active) {
        ++openings_;
        // Must come before Animates is asked, which is false for an inactive object; otherwise
        // "Open" would not be set on a page that was hidden.
        gameObject().SetActive(true);
    }
    if (Animates()) runtimeAnim->SetBool("Open", active);
    else if (!active) gameObject().SetActive(false);  // nothing to play: hidden at once
}

KORVO_COMPONENT(PanelInstance, Field("LockMouse", &PanelInstance::LockMouse), Message("Closed", &PanelInstance::Closed))
