#pragma once
// A marker that may sit on slot or weapon models; it has no fields or behaviour.

#include "items/StickerEffect.h"

class WeaponEffect : public StickerEffect {};
