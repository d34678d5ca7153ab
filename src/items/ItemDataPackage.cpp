/*
 * Describes the item-with-count record to the field codec by field name.
 */
#include "items/ItemDataPackage.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(ItemDataPackage, Field("item", &ItemDataPackage::item), Field("Num", &ItemDataPackage::Num))
