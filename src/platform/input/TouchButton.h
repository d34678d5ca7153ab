#pragma once
// An on-screen button that holds a named button ("Jump", "Touch Fire1") while a pointer
// presses it, released when the last such pointer lifts (wherever it is then).

#include <string>
#include <vector>

#include "platform/ui/PointerEventData.h"
#include "platform/ui/UiBehaviour.h"

class TouchButton : public UiBehaviour {
public:
    std::string buttonName = "Jump";

    bool held() const { return !pointers_.empty(); }

    bool IsRaycastTarget() const override { return true; }
    void OnPointerDown(const PointerEventData& e);
    void OnPointerUp(const PointerEventData& e);

protected:
    void OnDisable() override;

private:
    std::vector<int> pointers_;
};
