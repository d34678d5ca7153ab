#pragma once
// Activates the listed objects when it starts.

#include <vector>

#include "platform/scene/Component.h"

class SetTrue : public Component {
public:
    std::vector<Ref<GameObject>> go;

protected:
    void Start() override;
};
