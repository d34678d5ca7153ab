/*
 * Registers the event's three fields by name, so that lists such as Animator's Events can hold
 * such records.
 */
#include "platform/anim/AnimationEventBinding.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(AnimationEventBinding, Field("Trigger", &AnimationEventBinding::Trigger),
             Field("Time", &AnimationEventBinding::Time), Field("Function", &AnimationEventBinding::Function))
