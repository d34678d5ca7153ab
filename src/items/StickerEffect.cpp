/*
 * Registers a component type without fields, directly on the component base.
 */
#include "items/StickerEffect.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(StickerEffect, Base<Component>())
