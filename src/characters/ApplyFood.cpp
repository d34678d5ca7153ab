#include "characters/ApplyFood.h"

#include "characters/PlayerCharacter.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void ApplyFood::Start() {
    // The human-shaped character (a player or human character) at the root of this object.
    if (auto* human = transform().root().gameObject().GetComponent<PlayerCharacter>()) {
        human->UseHeal(HealthPlus);
        human->UsePill(DrinkPlus);
    }
    world().Destroy(&gameObject());
}

KORVO_COMPONENT(ApplyFood, Base<Component>(), Field("DrinkPlus", &ApplyFood::DrinkPlus),
                Field("HealthPlus", &ApplyFood::HealthPlus))
