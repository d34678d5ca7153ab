#pragma once
// One parameter of an animation controller, as a template declares it:
//   {"Name": "Velocity", "Type": "Float", "Default": 0}

#include <string>

#include "platform/scene/FieldCodec.h"

enum class AnimatorParameterType { Bool, Float, Int, Trigger };

struct AnimatorParameter {
    std::string Name;
    AnimatorParameterType Type = AnimatorParameterType::Float;
    float Default = 0.0f;  // bools and triggers: non-zero is set; integers: truncated
};
KORVO_DECLARE_RECORD(AnimatorParameter);
