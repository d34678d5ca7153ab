/*
 * Feeds the drag movement of one captured pointer into two named axes, and optionally holds a
 * named button meanwhile. The press stores the pointer's id, which drags and the lift must match;
 * lifting and disabling both end in Release.
 */
#include "platform/input/TouchPad.h"

#include "platform/input/Input.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

KORVO_COMPONENT(TouchPad, Base<UiBehaviour>(), Field("horizontalAxis", &TouchPad::horizontalAxis),
                Field("verticalAxis", &TouchPad::verticalAxis), Field("buttonName", &TouchPad::buttonName),
                Field("sensitivity", &TouchPad::sensitivity), Message("OnPointerDown", &TouchPad::OnPointerDown),
                Message("OnDrag", &TouchPad::OnDrag), Message("OnPointerUp", &TouchPad::OnPointerUp))

void TouchPad::OnPointerDown(const PointerEventData& e) {
    if (!isActiveAndEnabled() || held()) return;
    pointerId_ = e.pointerId;
    if (!buttonName.empty()) Input::StateOf(world()).SetVirtualButton(buttonName, true);
}

void TouchPad::OnDrag(const PointerEventData& e) {
    if (e.pointerId != pointerId_ || !isActiveAndEnabled()) return;
    const RectTransform* rt = rectTransform();
    // Without a rectangle one pixel counts as one unit.
    const Vector2 ppu = rt ? rt->PixelsPerUnit() : Vector2(1);
    InputState& input = Input::StateOf(world());
    // A drag of 30 pixels at 2 pixels per unit with sensitivity 0.5 adds 7.5.
    if (!horizontalAxis.empty() && ppu.x > 0) input.AddVirtualAxisDelta(horizontalAxis, e.delta.x / ppu.x * sensitivity);
    if (!verticalAxis.empty() && ppu.y > 0) input.AddVirtualAxisDelta(verticalAxis, -e.delta.y / ppu.y * sensitivity);
}

void TouchPad::OnPointerUp(const PointerEventData& e) {
    if (e.pointerId == pointerId_) Release();
}

void TouchPad::OnDisable() { Release(); }

void TouchPad::Release() {
    // Keeps disabling an untouched pad from releasing a button that another control may be holding
    // under the same name.
    if (!held()) return;
    pointerId_ = kNoPointer;
    if (!buttonName.empty()) Input::StateOf(world()).SetVirtualButton(buttonName, false);
}
