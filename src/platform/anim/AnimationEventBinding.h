#pragma once
// An animation event: when the trigger `Trigger` fires, the named message `Function` reaches
// the animator's object `Time` seconds later, as a clip's event would at that moment.
//   {"Trigger": "Attacking", "Time": 0.3, "Function": "AIDoAttack"}

#include <string>

#include "platform/scene/FieldCodec.h"

struct AnimationEventBinding {
    std::string Trigger;
    float Time = 0.0f;
    std::string Function;
};
KORVO_DECLARE_RECORD(AnimationEventBinding);
