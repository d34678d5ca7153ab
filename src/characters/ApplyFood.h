#pragma once
// A one-shot item effect placed on a character: heals it by HealthPlus and adds DrinkPlus
// painkiller doses, then removes its own object.

#include <cstdint>

#include "platform/scene/Component.h"

class ApplyFood : public Component {
public:
    std::uint8_t DrinkPlus = 10;
    std::uint8_t HealthPlus = 10;

protected:
    void Start() override;
};
