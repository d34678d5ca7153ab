#pragma once
// A one-shot item effect placed on a character by the server when the use of a consumable
// completes: heals it by HealthPlus, adds DrinkPlus painkiller doses, and feeds FoodPlus and
// waters WaterPlus to its survival stats when it has them; then removes its own object.
// The amounts are item data (the effect templates of the catalogue).

#include <cstdint>

#include "platform/scene/Component.h"

class ApplyFood : public Component {
public:
    std::uint8_t DrinkPlus = 10;
    std::uint8_t HealthPlus = 10;
    std::uint8_t FoodPlus = 0;
    std::uint8_t WaterPlus = 0;

protected:
    void Start() override;
};
