#pragma once
// A grid of an inventory handed to it: a storage container or a trade partner.

#include <string>

#include "ui/GUIItemLoader.h"

class GUIIStockItemLoader : public GUIItemLoader {
public:
    void OpenInventory(CharacterInventory* inventory, const std::string& type);
};
