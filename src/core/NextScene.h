#pragma once
// Loads another scene as soon as it starts (the boot scene hands over to the main menu).

#include <string>

#include "platform/scene/Component.h"

class NextScene : public Component {
public:
    std::string SceneName = "mainmenu";

protected:
    void Start() override;
};
