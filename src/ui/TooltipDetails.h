#pragma once
// The hover tooltip: once the pointer has rested 0.2 s on a cell, the item's name and
// description, 18 pixels below the pointer, until the pointer leaves the cell. It stays
// hidden while the pointer is locked or the action tooltip is open.

#include <memory>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

struct ItemCollector;
class UiText;
class World;

class TooltipDetails : public Component {
public:
    static constexpr double kHoverDelay = 0.2;
    static constexpr float kOffset = 18.0f;  // pixels below the pointer

    Ref<UiText> Header;
    Ref<UiText> Content;
    Ref<GameObject> Panel;
    bool hover = false;

    static TooltipDetails* Find(World& world);
    void Hover(std::shared_ptr<ItemCollector> entry, const Vector2& screen);
    void Leave();
    bool IsShown() const;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    std::shared_ptr<ItemCollector> entry_;
    double since_ = 0.0;
    Vector2 pointer_{0, 0};
};
