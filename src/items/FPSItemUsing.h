#pragma once
// A consumable in the first-person hands (food, water, medicine). Using it takes UseTime
// seconds, during which the character moves at UseMoveMult of its speed; sprinting, death or
// putting the item away (switching items, which is also the only way to fire) ends the use
// without effect. The server times the same use on its own clock (CharacterInventory::
// CmdUseItem) and, when it completes, takes the unit out of its copy of the inventory and
// makes the effect object (`Item`) on the character there; this side then takes its unit
// out too and returns the hands to the previous item. Taking damage does not end a use; a
// use the server refuses or ends stops here too (EndedByServer).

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
    // Seconds from the start of a use to its effect, and the movement multiplier meanwhile.
    float UseTime = 0.0f;
    float UseMoveMult = 1.0f;
    // Metres: a use starts only with a car this close to the character, so that a fuel can
    // is not spent where it fills nothing (the HUD's banner says why); 0: anywhere. The
    // server holds the use to it too, at the start and at the end (with kNearCarSlack).
    float NearCar = 0.0f;
    static constexpr float kNearCarSlack = 0.5f;  // metres; the fuel pickup fills within 5 m
    // A car within `reach` metres of `at`.
    static bool CarWithin(World& world, const Vector3& at, float reach);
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
    // A use is under way on this side.
    bool IsUsing() const { return using_; }
    // The server refused or ended this use: it stops here without effect or unit taken.
    void EndedByServer();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Finish();
    void Interrupt(const char* why);
    void EndSlowdown();
    bool CarNear() const;

    bool using_ = false;
    double useEnds_ = 0.0;
};
