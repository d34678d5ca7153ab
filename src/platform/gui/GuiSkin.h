#pragma once
// The look of the immediate-mode GUI: a named set of text and box colours and sizes.
// Index 0 of a StyleManager's list is the default skin.

#include <string>

#include "platform/math/Math.h"
#include "platform/scene/FieldCodec.h"

struct GuiSkin {
    std::string Name;
    int FontSize = 14;
    Color TextColor{1, 1, 1, 1};
    Color BoxColor{0, 0, 0, 0.6f};
    Color ButtonColor{0.2f, 0.3f, 0.45f, 0.9f};
};
KORVO_DECLARE_RECORD(GuiSkin);
