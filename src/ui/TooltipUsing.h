#pragma once
// The action tooltip: a click on a cell opens it at the pointer with the actions for that
// kind of cell (its child panel named like the cell's Type: "Inventory", "Ground",
// "Equipped"); its buttons use, unequip, drop or pick up the cell's entry through the
// inventory's own operations, then close it. A press anywhere else closes it.

#include <memory>
#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class GUIItemCollector;
class World;

class TooltipUsing : public Component {
public:
    Ref<GameObject> Panel;
    bool interactive = false;
    bool onpress = false;

    static TooltipUsing* Find(World& world);
    void Select(GUIItemCollector* cell, const Vector2& screen);
    bool IsShown() const;
    void Hide();

    void Use();
    void Unequip();
    void Delete();
    void PickUp();

protected:
    void Start() override;
    void LateUpdate() override;

private:
    Ref<GUIItemCollector> cell_;
};
