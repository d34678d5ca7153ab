#pragma once
// Marks the scene object named "CentreOfBattle", the initial centre of the play area. The
// battle-royale rules find the object by its name; the component carries no behaviour.

#include "platform/scene/Component.h"

class CentreOfBattle : public Component {
public:
    ~CentreOfBattle() override;
};
