/*
 * Sizes the fill and rewrites the label from the fields each frame, so a changed value shows
 * without any call.
 */
#include "ui/ValueBar.h"

#include <cmath>
#include <cstdio>

#include "platform/scene/ComponentType.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"

float ValueBar::Fraction() const {
    // Written as a negation so that a NaN ValueMax also gives 0 instead of reaching the division.
    if (!(ValueMax > 0.0f) || !std::isfinite(Value)) return 0.0f;
    const float f = Value / ValueMax;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

std::string ValueBar::FormatNumber(float value) {
    if (!std::isfinite(value)) return "0";
    char text[32];
    // %g alone would turn 1000000 into 1e+06, so whole values go through %.0f; 12.5 stays "12.5".
    if (value == std::floor(value)) std::snprintf(text, sizeof text, "%.0f", value);
    else std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void ValueBar::Update() {
    if (RectTransform* bar = Bar.Get(); bar && BarBG)
        bar->SetWidth(BarBG->rectSize().x * Fraction());
    if (UiText* label = ValueText.Get()) label->SetText(CustomText.empty() ? FormatNumber(Value) : CustomText);
}

KORVO_COMPONENT(ValueBar, Field("Bar", &ValueBar::Bar), Field("BarBG", &ValueBar::BarBG), Field("Value", &ValueBar::Value),
                Field("ValueMax", &ValueBar::ValueMax), Field("ValueText", &ValueBar::ValueText),
                Field("CustomText", &ValueBar::CustomText))
