#pragma once
// Base of every item shown in the first-person hands. It lives under the first-person
// anchor of the inventory on the machine that controls the character and receives the
// trigger and reload calls of the player controller or of an opponent.

#include <memory>
#include <string>

#include "platform/scene/Component.h"

struct ItemCollector;

class FPSItemEquipment : public Component {
public:
    std::string ItemID;
    int ItemIndex = 0;
    std::string Info;
    std::weak_ptr<ItemCollector> CollectorSlot;
    bool OnFire1 = false;
    bool OnFire2 = false;
    bool IsVisible = true;

    virtual void Trigger() { OnFire1 = true; }
    virtual void Trigger2() { OnFire2 = true; }
    virtual void OnTriggerRelease() { OnFire1 = false; }
    virtual void OnTrigger2Release() { OnFire2 = false; }
    virtual bool Reload() { return true; }
    virtual void ReloadComplete() {}
    virtual void OnAction() {}

    // Draws or hides every renderer of the model; IsVisible is left alone.
    void Hide(bool visible);
    void SetItemID(const std::string& id) { ItemID = id; }
};
