/*
 * Ties the parameter types to the spellings used in templates, where the integer type is written
 * "Int", and ties the three template keys to the struct's fields.
 */
#include "platform/anim/AnimatorParameter.h"

#include "platform/scene/ComponentType.h"

KORVO_ENUM(AnimatorParameterType, {"Bool", static_cast<int>(AnimatorParameterType::Bool)},
           {"Float", static_cast<int>(AnimatorParameterType::Float)},
           {"Int", static_cast<int>(AnimatorParameterType::Int)},
           {"Trigger", static_cast<int>(AnimatorParameterType::Trigger)})

KORVO_RECORD(AnimatorParameter, Field("Name", &AnimatorParameter::Name), Field("Type", &AnimatorParameter::Type),
             Field("Default", &AnimatorParameter::Default))
