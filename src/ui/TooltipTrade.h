#pragma once
// The "how many?" dialog: asks how many units of a stack to drop on the ground (or, for a
// container, to move). The number field takes whole numbers; Less / More step by one and
// All takes the whole stack; Ok drops the number asked, kept within 1 and the stack's count
// at the moment of the drop; Cancel closes the dialog without a change.

#include <memory>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

struct ItemCollector;
class UiInputField;
class UiText;
class World;

class TooltipTrade : public Component {
public:
    Ref<UiInputField> Number;
    Ref<UiText> Title;
    Ref<GameObject> Dialog;  // shown while asking (this object when unset)
    bool trading = false;
    int number = 0;

    static TooltipTrade* Find(World& world);
    void OpenDrop(std::shared_ptr<ItemCollector> entry);
    void UpdateNumber();
    void Less();
    void More();
    void All();
    void Ok();
    void Cancel();

protected:
    void Start() override;

private:
    GameObject* DialogObject();
    void SetNumber(int n);
    std::shared_ptr<ItemCollector> entry_;
};
