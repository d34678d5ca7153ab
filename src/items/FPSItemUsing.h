#pragma once
// A consumable in the first-person hands (food, water, medicine): spends one unit, creates
// its effect object on the character and returns the hands to the previous item.

#include <memory>

#include "items/FPSItemEquipment.h"
#include "platform/scene/FieldCodec.h"

class Animator;
class AudioClip;
class AudioSource;
class CharacterSystem;
class CharacterInventory;
class ItemData;

class FPSItemUsing : public FPSItemEquipment {
public:
    bool HoldFire = false;
    TemplateRef Item;  // the effect object made on the character
    float FireRate = 0.1f;
    int UsingType = 0;
    TemplateRef ItemUsed;
    bool AutoUse = false;
    bool InfinityAmmo = false;
    bool OnAnimationEvent = false;
    std::shared_ptr<const AudioClip> SoundUse;
    Ref<CharacterSystem> character;
    Ref<Component> fpsController;
    double timeTemp = 0.0;
    Ref<AudioSource> audioSource;
    Ref<Animator> animator;

    void Trigger() override;
    void OnAction() override;
    void Use();

    CharacterInventory* Inventory() const;
    ItemData* UsedItem() const;

protected:
    void Start() override;
};
