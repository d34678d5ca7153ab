#pragma once
// Binds the equipment slot widgets to the local character's slots (once per character) and
// refreshes what each shows every frame.

#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class GUIItemEquipped;

class GUIItemEquippedLoader : public Component {
public:
    std::vector<Ref<GUIItemEquipped>> ItemEquippeds;  // empty: every slot widget below
    bool setup = false;

    void UpdateEquippedShortcut();

protected:
    void OnEnable() override;
    void Update() override { UpdateEquippedShortcut(); }

private:
    Ref<Component> boundTo_;
};
