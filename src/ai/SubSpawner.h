#pragma once
// A spawn area of an enemy spawner: its object's position is the centre and its scale the
// size (x by z) of the area.

#include "platform/scene/Component.h"

class SubSpawner : public Component {};
