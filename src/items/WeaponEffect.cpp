/*
 * Registers the type with StickerEffect as base, adding no fields.
 */
#include "items/WeaponEffect.h"

#include "platform/scene/ComponentType.h"

KORVO_COMPONENT(WeaponEffect, Base<StickerEffect>())
