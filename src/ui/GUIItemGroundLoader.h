#pragma once
// The grid of the pickups lying within Radius metres of the local character, laid out as
// the inventory grids are, with "Ground" cells. It redraws when the list of pickups
// changes, and afresh each time it is shown.

#include <memory>
#include <string>
#include <vector>

#include "ui/GUIItemLoader.h"

class GUIItemGroundLoader : public GUIItemLoader {
public:
    float Radius = 2.0f;
    std::vector<std::shared_ptr<ItemCollector>> getitems;
    std::string tmp;

    GUIItemGroundLoader() { Type = "Ground"; }

protected:
    void Update() override;
    void OnDisable() override;
};
