/*
 * Keeps one picture under the pointer for the length of a drag. Begin records the owner, shows the
 * picture and places it, MoveTo follows the pointer, and End clears the owner and hides it.
 * LateUpdate ends the drag by itself when the owner can no longer finish it.
 */
#include "ui/DragIconHanddle.h"

#include "control/MouseLock.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiImage.h"

// The object is inactive between drags, so the search has to include inactive objects.
DragIconHanddle* DragIconHanddle::Find(World& world) { return world.FindObjectOfType<DragIconHanddle>(true); }

void DragIconHanddle::Start() { gameObject().SetActive(false); }

bool DragIconHanddle::IsShown() const { return gameObject().activeSelf(); }

void DragIconHanddle::Begin(GameObject* owner, const std::string& sprite, const Vector2& screen) {
    Owner.Reset(owner);
    if (auto* image = GetComponent<UiImage>()) {
        image->SetSprite(sprite);
        image->color = Color{1, 1, 1, 0.9f};
        // The picture lies right under the pointer; as a raycast target it would catch the drop
        // meant for the cell below.
        image->raycastTarget = false;
    }
    gameObject().SetActive(true);
    MoveTo(screen);
}

void DragIconHanddle::MoveTo(const Vector2& screen) {
    auto* rect = GetComponent<RectTransform>();
    Canvas* canvas = rect ? rect->canvas() : nullptr;
    if (!canvas) return;
    // Both anchors go to the (0, 0) corner, so that anchoredPosition is measured from there
    // whatever the layout data says.
    rect->anchorMin = rect->anchorMax = Vector2(0, 0);
    rect->anchoredPosition = canvas->ScreenToCanvas(screen);
}

void DragIconHanddle::End() {
    Owner.Reset(nullptr);
    gameObject().SetActive(false);
}

void DragIconHanddle::LateUpdate() {
    GameObject* owner = Owner.Get();
    if (MouseLock::MouseLocked() || !owner || !owner->activeInHierarchy()) End();
}

KORVO_COMPONENT(DragIconHanddle, Field("Type", &DragIconHanddle::Type))
