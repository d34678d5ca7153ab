#pragma once
// Base of the interface components. An element is the object that carries them; the event
// system hit-tests the elements whose components say they are pointer targets.

#include "platform/scene/Component.h"
#include "platform/ui/UiRect.h"

class RectTransform;
class Canvas;

class UiBehaviour : public Component {
public:
    // Out of line in every interface class: it anchors the class's vtable, and with it the
    // type registration, in the class's own object file, so linking the class links both.
    ~UiBehaviour() override;
    // Takes part in pointer hit-testing while active and enabled.
    virtual bool IsRaycastTarget() const { return false; }
    // A drag of this element starts as soon as the pointer moves (sticks and pads) instead
    // of after the drag threshold.
    virtual bool UsesDragThreshold() const { return true; }

    RectTransform* rectTransform() const;
    UiRect ScreenRect() const;
};
