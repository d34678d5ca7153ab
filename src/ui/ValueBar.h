#pragma once
// A value bar: the fill `Bar` takes the share Value / ValueMax of the background's width
// (clamped to 0..1; nothing shows while ValueMax is 0 or less). The label shows the value
// (whole values without decimals) or CustomText when that is not empty.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class RectTransform;
class UiText;

class ValueBar : public Component {
public:
    Ref<RectTransform> Bar;
    Ref<RectTransform> BarBG;
    float Value = 50.0f;
    float ValueMax = 100.0f;
    Ref<UiText> ValueText;
    std::string CustomText;

    // The share of the bar that is filled, 0..1.
    float Fraction() const;
    static std::string FormatNumber(float value);

protected:
    void Update() override;
};
