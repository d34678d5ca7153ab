#pragma once
// A marker that may sit on pickup objects; nothing consults it.

#include "platform/scene/Component.h"

class ItemPickup : public Component {};
