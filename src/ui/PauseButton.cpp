/*
 * Recomputes the button's visibility every frame from three conditions and touches the object only
 * when the answer changes.
 */
#include "ui/PauseButton.h"

#include "control/PlayingCharacter.h"
#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/PanelsManager.h"

void PauseButton::Update() {
    GameObject* button = Button.Get();
    if (!button) return;
    bool pageOpen = false;
    // Without a panel switcher on this object no page counts as open; empty entries in its list
    // are skipped.
    if (const PanelsManager* panels = GetComponent<PanelsManager>())
        for (const Ref<GameObject>& page : panels->Pages) pageOpen = pageOpen || (page && page->activeSelf());
    const bool show = Korvo::IsMobile() && !pageOpen && PlayingCharacter::Find(world());
    if (button->activeSelf() != show) button->SetActive(show);
}

KORVO_COMPONENT(PauseButton, Field("Button", &PauseButton::Button))
