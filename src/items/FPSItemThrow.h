#pragma once
// A throwing item in the first-person hands (grenades): asks the server to throw its
// networked object from the aiming point and spends one unit of the item per throw. The
// server checks the throw (CharacterSystem::CmdRequestThrowObject) and takes the unit out of
// its copy of the inventory; the thrower's own list takes it out at once.

#include <memory>

#include "items/FPSItemEquipment.h"
#include "platform/scene/FieldCodec.h"

class Animator;
class AudioClip;
class AudioSource;
class CharacterSystem;
class CharacterInventory;
class ItemData;

class FPSItemThrow : public FPSItemEquipment {
public:
    bool HoldFire = false;
    TemplateRef Item;  // the networked object thrown
    float FireRate = 0.1f;
    int UsingType = 0;
    TemplateRef ItemUsed;
    bool InfinityAmmo = false;
    bool OnAnimationEvent = false;
    float Force1 = 15.0f;
    float Force2 = 5.0f;
    std::shared_ptr<const AudioClip> SoundThrow;
    Ref<CharacterSystem> character;
    Ref<Component> fpsController;
    double timeTemp = 0.0;
    Ref<AudioSource> audioSource;
    Ref<Animator> animator;
    int throwType = 0;

    void Trigger() override;
    void Trigger2() override;
    void OnAction() override;
    void Use();

    CharacterInventory* Inventory() const;
    ItemData* UsedItem() const;

protected:
    void Start() override;

private:
    void Press(bool secondary);
};
