#pragma once
// A place on a map where loot lies at the start of a match: a scene object tagged "LootSpot"
// (the loot spawner finds the markers by that tag). Its zone names the loot table's zone
// that fills it ("Village" inside a village's houses and streets, "Open" elsewhere); a
// marker without this component, or with an empty zone, takes the spawner's default zone.

#include <string>

#include "platform/scene/Component.h"

class LootSpot : public Component {
public:
    std::string Zone;
};
