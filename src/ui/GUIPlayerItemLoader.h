#pragma once
// The grid of the local character's own inventory (follows the playing character).

#include "ui/GUIItemLoader.h"

class GUIPlayerItemLoader : public GUIItemLoader {
protected:
    void Update() override;
};
