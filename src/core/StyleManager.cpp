/*
 * Looks up a GUI skin by number; with no skins the answer is nullptr for every index.
 */
#include "core/StyleManager.h"

#include "platform/scene/ComponentType.h"

const GuiSkin* StyleManager::GetSkin(int i) const {
    if (i < 0) i = 0;
    if (i >= static_cast<int>(Skins.size())) return nullptr;
    return &Skins[static_cast<size_t>(i)];
}

KORVO_COMPONENT(StyleManager, Field("Skins", &StyleManager::Skins))
