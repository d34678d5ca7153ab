#pragma once
// The immediate-mode GUI skins of the game.

#include <vector>

#include "platform/gui/GuiSkin.h"
#include "platform/scene/Component.h"

class StyleManager : public Component {
public:
    std::vector<GuiSkin> Skins;

    // A negative index counts as 0; nullptr past the end.
    const GuiSkin* GetSkin(int i) const;
};
