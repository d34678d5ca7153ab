#pragma once
// A scrolling view: its rectangle is the viewport, `content` (a child) holds the items and
// moves inside it. The wheel over the list and dragging it scroll the content, which is
// kept inside the viewport (top-aligned while it is shorter than the viewport). The draw
// and hit tests of everything below the list are clipped to the viewport.

#include "platform/math/Math.h"
#include "platform/scene/Object.h"
#include "platform/ui/PointerEventData.h"
#include "platform/ui/UiBehaviour.h"

class RectTransform;

class UiScrollList : public UiBehaviour {
public:
    ~UiScrollList() override;
    Ref<RectTransform> content;
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 20.0f;  // canvas units per wheel step

    bool IsRaycastTarget() const override { return true; }

    // Normalised position: x 0 (left end shown) to 1 (right end), y 1 (top shown) to 0
    // (bottom). 0/1 when the content fits.
    Vector2 scrollPosition() const;
    void SetScrollPosition(const Vector2& normalized);
    // Moves the content by `delta` canvas units (y up), then keeps it inside the viewport.
    void ScrollBy(const Vector2& delta);
    void Clamp();

    void OnScroll(const PointerEventData& e);
    void OnBeginDrag(const PointerEventData& e);
    void OnDrag(const PointerEventData& e);
    void OnEndDrag(const PointerEventData& e);

protected:
    void LateUpdate() override { Clamp(); }

private:
    float UnitsPerPixel() const;
};
