#pragma once
// A second placement of an interface element for touch screens, where the on-screen
// controls take the corners: when the game runs with touch controls (Korvo.IsMobile) the
// element takes these anchors, pivot, position and size when it starts, or is hidden
// (HideOnTouch: keyboard hints); HideOnDesktop hides it without touch controls. Layouts stay data; the desktop placement is the element's
// own RectTransform.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class TouchPlacement : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
    bool HideOnTouch = false;
    bool HideOnDesktop = false;

    void Apply();

protected:
    void Awake() override;
};
