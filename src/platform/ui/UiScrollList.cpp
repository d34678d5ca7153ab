/*
 * Scrolls by shifting the content's anchoredPosition and then holding it within the viewport.
 * Rectangles are measured in screen pixels with y down, while anchoredPosition is in canvas units
 * with y up, so each conversion scales by UnitsPerPixel and flips the sign of y. Wheel and drag
 * both end in ScrollBy, which clamps at once; LateUpdate clamps again, which catches content that
 * was resized or moved by other code.
 */
#include "platform/ui/UiScrollList.h"

#include <algorithm>

#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

KORVO_COMPONENT(UiScrollList, Base<UiBehaviour>(), Field("content", &UiScrollList::content),
                Field("horizontal", &UiScrollList::horizontal), Field("vertical", &UiScrollList::vertical),
                Field("scrollSensitivity", &UiScrollList::scrollSensitivity),
                Message("OnScroll", &UiScrollList::OnScroll), Message("OnBeginDrag", &UiScrollList::OnBeginDrag),
                Message("OnDrag", &UiScrollList::OnDrag), Message("OnEndDrag", &UiScrollList::OnEndDrag))

UiScrollList::~UiScrollList() = default;

// The vertical scale serves both axes: at 2 pixels per unit the result is 0.5. A scale near zero
// gives 1, which avoids dividing by zero.
float UiScrollList::UnitsPerPixel() const {
    const RectTransform* rt = content ? content.Get() : rectTransform();
    const float k = rt ? rt->PixelsPerUnit().y : 1.0f;
    return k > 1e-6f ? 1.0f / k : 1.0f;
}

Vector2 UiScrollList::scrollPosition() const {
    RectTransform* c = content.Get();
    if (!c) return {0, 1};
    const UiRect v = ScreenRect();
    const UiRect r = c->ScreenRect();
    const float overX = r.width - v.width, overY = r.height - v.height;
    Vector2 n{0, 1};
    if (overX > 0) n.x = Math::Clamp01((v.x - r.x) / overX);
    // With a viewport at y 100 and height 200 and content 500 high, overY is 300: content at y 100
    // gives 1, at -50 gives 0.5, at -200 gives 0.
    if (overY > 0) n.y = Math::Clamp01((r.y - (v.y - overY)) / overY);
    return n;
}

void UiScrollList::SetScrollPosition(const Vector2& normalized) {
    RectTransform* c = content.Get();
    if (!c) return;
    const UiRect v = ScreenRect();
    const UiRect r = c->ScreenRect();
    const float overX = std::max(0.0f, r.width - v.width), overY = std::max(0.0f, r.height - v.height);
    const float upp = UnitsPerPixel();
    if (horizontal) {
        const float targetX = v.x - overX * Math::Clamp01(normalized.x);
        // Shifts by the distance between the target and the present place, so the content's
        // anchors and pivot need not be known.
        c->anchoredPosition.x += (targetX - r.x) * upp;
    }
    if (vertical) {
        const float targetY = v.y - overY * (1.0f - Math::Clamp01(normalized.y));
        c->anchoredPosition.y -= (targetY - r.y) * upp;  // screen y down, canvas y up
    }
}

void UiScrollList::Clamp() {
    RectTransform* c = content.Get();
    if (!c) return;
    const UiRect v = ScreenRect();
    const UiRect r = c->ScreenRect();
    const float upp = UnitsPerPixel();
    // Never negative, which keeps the lower bound of std::clamp at or below the upper one. For
    // content smaller than the viewport both bounds meet, pinning it to the left and top edges.
    // Both axes are held, even one whose scrolling is off.
    const float overX = std::max(0.0f, r.width - v.width), overY = std::max(0.0f, r.height - v.height);
    const float x = std::clamp(r.x, v.x - overX, v.x);
    const float y = std::clamp(r.y, v.y - overY, v.y);
    if (x != r.x) c->anchoredPosition.x += (x - r.x) * upp;
    if (y != r.y) c->anchoredPosition.y -= (y - r.y) * upp;
}

void UiScrollList::ScrollBy(const Vector2& delta) {
    RectTransform* c = content.Get();
    if (!c) return;
    if (horizontal) c->anchoredPosition.x += delta.x;
    if (vertical) c->anchoredPosition.y += delta.y;
    Clamp();
}

void UiScrollList::OnScroll(const PointerEventData& e) {
    if (!isActiveAndEnabled()) return;
    // Wheel up shows what lies above: the content moves down.
    const float steps = e.scrollDelta.y != 0 ? e.scrollDelta.y : e.scrollDelta.x;
    if (vertical)
        ScrollBy({0, -steps * scrollSensitivity});
    else
        ScrollBy({-steps * scrollSensitivity, 0});
}

// Dragging needs no starting point, since OnDrag works from the movement in each event.
void UiScrollList::OnBeginDrag(const PointerEventData&) {}

void UiScrollList::OnDrag(const PointerEventData& e) {
    if (!isActiveAndEnabled()) return;
    const float upp = UnitsPerPixel();
    // A pixel delta is converted to canvas units so the content keeps pace with the pointer;
    // ScrollBy ignores the axis that is off.
    ScrollBy({e.delta.x * upp, -e.delta.y * upp});
}

void UiScrollList::OnEndDrag(const PointerEventData&) {}
