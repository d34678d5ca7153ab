#pragma once
// An on-screen area that turns finger movement into look input: while a pointer that
// pressed inside it moves, the two named axes ("Touch X", "Touch Y" unless set otherwise)
// read the movement of this frame in canvas units times `sensitivity`, y upwards, and 0 in
// frames without movement. `buttonName`, when set, is a named button held while the pad is
// touched.

#include <string>

#include "platform/ui/PointerEventData.h"
#include "platform/ui/UiBehaviour.h"

class TouchPad : public UiBehaviour {
public:
    std::string horizontalAxis = "Touch X";
    std::string verticalAxis = "Touch Y";
    std::string buttonName;
    float sensitivity = 1.0f;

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
    void Release();
    int pointerId_ = kNoPointer;
};
