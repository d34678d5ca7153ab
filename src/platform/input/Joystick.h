#pragma once
// The on-screen stick of touch devices (and of `--touch` desktops, driven by the mouse). A
// press in its rectangle takes hold of it; moving the pointer sets the two named axes to
// the offset from the centre (or from the press point when `dynamic`) divided by the
// radius (half the shorter side times movementRange), at most 1 in length, x to the right
// and y upwards; below deadZone both read 0. Releasing returns them to 0. The optional
// `knob` (a child rectangle) follows the pointer. It feeds the same named axes as the keys
// and game pad ("Horizontal", "Vertical" unless set otherwise).

#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Object.h"
#include "platform/ui/PointerEventData.h"
#include "platform/ui/UiBehaviour.h"

class RectTransform;

class Joystick : public UiBehaviour {
public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    float movementRange = 1.0f;
    float deadZone = 0.1f;
    bool dynamic = false;
    Ref<RectTransform> knob;

    // The current output (both axes).
    const Vector2& value() const { return value_; }
    bool held() const { return pointerId_ != kNoPointer; }

    bool IsRaycastTarget() const override { return true; }
    bool UsesDragThreshold() const override { return false; }
    void OnPointerDown(const PointerEventData& e);
    void OnDrag(const PointerEventData& e);
    void OnPointerUp(const PointerEventData& e);

protected:
    void OnDisable() override;

private:
    static constexpr int kNoPointer = -1000;
    void Track(const Vector2& position);
    void Publish();

    int pointerId_ = kNoPointer;
    Vector2 origin_{0, 0};
    Vector2 value_{0, 0};
};
