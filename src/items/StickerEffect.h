#pragma once
// A marker that may sit on slot or weapon models; it has no fields or behaviour.

#include "platform/scene/Component.h"

class StickerEffect : public Component {};
