/*
 * Turns one held pointer into two named axis values. A press stores the pointer's id and an
 * origin, drags by that same pointer recompute the value in Track, and Publish writes it to the
 * world's InputState and moves the knob. Release and disabling clear the id and the value before
 * publishing, which brings the axes and the knob back to rest.
 */
#include "platform/input/Joystick.h"

#include <algorithm>
#include <cmath>

#include "platform/input/Input.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

KORVO_COMPONENT(Joystick, Base<UiBehaviour>(), Field("horizontalAxis", &Joystick::horizontalAxis),
                Field("verticalAxis", &Joystick::verticalAxis), Field("movementRange", &Joystick::movementRange),
                Field("deadZone", &Joystick::deadZone), Field("dynamic", &Joystick::dynamic),
                Field("knob", &Joystick::knob), Message("OnPointerDown", &Joystick::OnPointerDown),
                Message("OnDrag", &Joystick::OnDrag), Message("OnPointerUp", &Joystick::OnPointerUp))

void Joystick::OnPointerDown(const PointerEventData& e) {
    // While one finger holds the stick, presses by others are ignored, so the origin stays that of
    // the first.
    if (!isActiveAndEnabled() || held()) return;
    pointerId_ = e.pointerId;
    origin_ = dynamic ? e.position : ScreenRect().center();
    Track(e.position);
}

void Joystick::OnDrag(const PointerEventData& e) {
    if (e.pointerId == pointerId_ && isActiveAndEnabled()) Track(e.position);
}

void Joystick::OnPointerUp(const PointerEventData& e) {
    if (e.pointerId != pointerId_) return;
    // Cleared before Publish, which uses held() to decide whether the knob still sits around a
    // dynamic origin.
    pointerId_ = kNoPointer;
    value_ = Vector2(0);
    Publish();
}

void Joystick::OnDisable() {
    if (!held()) return;
    pointerId_ = kNoPointer;
    value_ = Vector2(0);
    Publish();
}

void Joystick::Track(const Vector2& position) {
    const UiRect rect = ScreenRect();
    const float radius = 0.5f * std::min(rect.width, rect.height) * std::max(0.0f, movementRange);
    Vector2 v{0, 0};
    if (radius > 0) {
        // In a 200 x 100 rectangle with movementRange 1 the radius is 50, so a pointer 30 right of
        // and 40 above the origin gives (0.6, 0.8).
        v = (position - origin_) / radius;
        v.y = -v.y;  // screen y grows downwards; the axis reads up as positive
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        if (length > 1.0f) v /= length;
        if (length < deadZone) v = Vector2(0);
    }
    value_ = v;
    Publish();
}

void Joystick::Publish() {
    InputState& input = Input::StateOf(world());
    if (!horizontalAxis.empty()) input.SetVirtualAxis(horizontalAxis, value_.x);
    if (!verticalAxis.empty()) input.SetVirtualAxis(verticalAxis, value_.y);
    if (RectTransform* k = knob.Get()) {
        const Vector2 ppu = k->PixelsPerUnit();
        const UiRect rect = ScreenRect();
        const float radius = 0.5f * std::min(rect.width, rect.height) * std::max(0.0f, movementRange);
        const Vector2 originOffset = held() && dynamic ? origin_ - rect.center() : Vector2(0);
        const Vector2 px{originOffset.x + value_.x * radius, originOffset.y - value_.y * radius};
        // Pixels become canvas units, with y negated again because px.y grows downwards; a zero
        // scale yields 0 instead of a division by zero.
        k->anchoredPosition = {ppu.x > 0 ? px.x / ppu.x : 0, ppu.y > 0 ? -px.y / ppu.y : 0};
    }
}
