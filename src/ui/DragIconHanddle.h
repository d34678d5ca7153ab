#pragma once
// The HUD's drag image: the picture of what is being dragged, following the pointer. It
// hides itself while the pointer is locked or once the object that started the drag is
// gone or hidden. One per HUD, the last child of its canvas so it lies over everything;
// drag sources find it through Find().

#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class World;

class DragIconHanddle : public Component {
public:
    Ref<GameObject> Owner;
    int Type = 0;

    static DragIconHanddle* Find(World& world);
    void Begin(GameObject* owner, const std::string& sprite, const Vector2& screen);
    void MoveTo(const Vector2& screen);
    void End();
    bool IsShown() const;

protected:
    void Start() override;
    void LateUpdate() override;
};
