#pragma once
// Base of the elements that draw something (pictures, texts): a tint colour and whether the
// element catches the pointer.

#include "platform/math/Math.h"
#include "platform/ui/UiBehaviour.h"

class UiGraphic : public UiBehaviour {
public:
    ~UiGraphic() override;
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    bool IsRaycastTarget() const override { return raycastTarget; }
};
