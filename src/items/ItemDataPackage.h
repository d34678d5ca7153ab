#pragma once
// An item with a count (starter kits). `item` names the item's world template; the
// inventory finds the catalogue definition made from it.

#include "platform/scene/FieldCodec.h"

struct ItemDataPackage {
    TemplateRef item;
    int Num = 1;
};
KORVO_DECLARE_RECORD(ItemDataPackage);
