#include "characters/ArmorSlot.h"

#include "platform/scene/ComponentType.h"

// Abstract: registered so that data files can name slots of any derived kind in "Armor" fields.
KORVO_COMPONENT(ArmorSlot, Base<Component>())
