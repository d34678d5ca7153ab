/*
 * Supplies the empty default for showing an attack and registers the equipment's data fields, so a
 * kind with nothing to show need not override Action.
 */
#include "items/ItemEquipment.h"

#include "platform/scene/ComponentType.h"

void ItemEquipment::Action(Vector3, std::uint8_t, std::uint8_t, std::uint8_t) {}

KORVO_COMPONENT(ItemEquipment, Base<Component>(), Field("itemType", &ItemEquipment::itemType),
                Field("AutoToggle", &ItemEquipment::AutoToggle), Field("AutoEquip", &ItemEquipment::AutoEquip),
                Field("UsingType", &ItemEquipment::UsingType), Field("Armor", &ItemEquipment::Armor),
                Field("InventoryPlus", &ItemEquipment::InventoryPlus))
