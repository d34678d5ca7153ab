#pragma once
// The compass strip: `CompassImage` shows 360 degrees of heading across its width, east to
// the right of north as the player sees it (its labels laid out as data, the heading h at
// x = h * width / 360); every frame its anchored x becomes minus the local character's
// heading times width / 360, so the label of the heading faced sits at the strip's anchor.
// The strip's y is left alone.

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class RectTransform;

class Compass : public Component {
public:
    Ref<RectTransform> CompassImage;
    float StripWidth = 0;  // interface units for 360 degrees; 0: the strip's own width

protected:
    void Update() override;
};
