/*
 * Applies its amounts once, in Start, to the components on the root object, so it must already be
 * attached to the character by then. An amount of zero makes no call.
 */
#include "characters/ApplyFood.h"

#include "characters/CharacterLiving.h"
#include "characters/PlayerCharacter.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void ApplyFood::Start() {
    // The human-shaped character (a player or human character) at the root of this object.
    GameObject& root = transform().root().gameObject();
    if (auto* human = root.GetComponent<PlayerCharacter>()) {
        if (HealthPlus > 0) human->UseHeal(HealthPlus);
        if (DrinkPlus > 0) human->UsePill(DrinkPlus);
    }
    // Checked apart from the block above, since a root may carry both components and then gets all
    // four effects.
    if (auto* living = root.GetComponent<CharacterLiving>()) {
        if (FoodPlus > 0) living->Eating(FoodPlus);
        if (WaterPlus > 0) living->Drinking(WaterPlus);
    }
    world().Destroy(&gameObject());
}

KORVO_COMPONENT(ApplyFood, Base<Component>(), Field("DrinkPlus", &ApplyFood::DrinkPlus),
                Field("HealthPlus", &ApplyFood::HealthPlus), Field("FoodPlus", &ApplyFood::FoodPlus),
                Field("WaterPlus", &ApplyFood::WaterPlus))
