/*
 * Decides once, in Awake, whether the element keeps its laid-out rectangle, takes the touch one or
 * is hidden; Apply does the touch half and can also be called on its own.
 */
#include "ui/TouchPlacement.h"

#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/ui/RectTransform.h"

void TouchPlacement::Awake() {
    if (Korvo::IsMobile()) Apply();
    else if (HideOnDesktop) gameObject().SetActive(false);
}

void TouchPlacement::Apply() {
    // Hiding wins over placement, and the rectangle is then left as it was.
    if (HideOnTouch) {
        gameObject().SetActive(false);
        return;
    }
    if (auto* rect = GetComponent<RectTransform>()) {
        rect->anchorMin = anchorMin;
        rect->anchorMax = anchorMax;
        rect->pivot = pivot;
        rect->anchoredPosition = anchoredPosition;
        rect->sizeDelta = sizeDelta;
    }
}

KORVO_COMPONENT(TouchPlacement, Field("anchorMin", &TouchPlacement::anchorMin), Field("anchorMax", &TouchPlacement::anchorMax),
                Field("pivot", &TouchPlacement::pivot), Field("anchoredPosition", &TouchPlacement::anchoredPosition),
                Field("sizeDelta", &TouchPlacement::sizeDelta), Field("HideOnTouch", &TouchPlacement::HideOnTouch),
                Field("HideOnDesktop", &TouchPlacement::HideOnDesktop))
