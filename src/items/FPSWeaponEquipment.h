#pragma once
// A firearm in the first-person hands (melee weapons are firearms with a short reach):
// magazine, fire rate, reload steps, aiming, and the shot handed to the character core,
// which relays it so every machine casts the same seeded rays.

#include <cstdint>
#include <memory>
#include <vector>

#include "items/FPSItemEquipment.h"
#include "platform/math/Math.h"
#include "platform/scene/FieldCodec.h"

class Animator;
class AudioClip;
class AudioSource;
class CharacterSystem;
class CharacterInventory;
class ItemData;

// What the firearm tells the character it is held by, as named messages to the character's
// root object (the player controller sits there) or, for the first-person camera rig, to
// the root and everything under it; a character without those parts ignores them:
//   "Zoom" (AimRequest)        toggle aiming with this field of view and view offset
//   "EndZoom"                  end any aiming (clears the controller's zoom and aim offset)
//   "Kick" (Vector2)           this shot's recoil, KickPower
//   "HideWhenScoping" (bool)   whether aiming looks through a scope that hides the weapon
// Taking a weapon into the hands and putting it away both end the aiming, so a scope or an
// aim offset never carries over to the next item.
struct AimRequest {
    float FOVZoom = 65.0f;
    Vector3 AimPosition{0};
};

class FPSWeaponEquipment : public FPSItemEquipment {
public:
    Ref<CharacterSystem> character;
    Ref<Component> fpsController;
    double timeTemp = 0.0;
    Ref<AudioSource> audioSource;
    Ref<Animator> animator;
    TemplateRef ItemUsed;  // the ammunition item's template; empty: no ammunition needed
    bool InfinityAmmo = false;
    int ClipSize = 30;
    std::uint8_t BulletNum = 1;
    int Ammo = 30;
    int AmmoMax = 30;
    int AmmoHave = 0;
    float AnimationSpeed = 1.0f;
    bool OnAnimationEvent = false;
    int UsingType = 0;
    bool HoldFire = true;
    float FireRate = 0.09f;
    std::uint8_t Spread = 20;
    std::uint8_t Damage = 10;
    float Force = 10.0f;
    Vector2 KickPower{0, 0};
    Vector3 AimPosition{0, 0, 0};
    std::uint8_t MaxPenetrate = 1;
    float Distance = 100.0f;
    std::shared_ptr<const AudioClip> SoundFire, SoundReload, SoundReloadComplete;
    std::vector<std::shared_ptr<const AudioClip>> DamageSound;
    TemplateRef MuzzleFX;
    Ref<GameObject> MuzzlePoint;
    TemplateRef ProjectileFX;
    Ref<GameObject> Pointer;
    float panicfire = 0.0f;
    float PanicFireMult = 0.1f;
    float FOVZoom = 65.0f;
    float SpreadZoomMult = 1.0f;
    bool HideWhenZoom = false;
    float animationSpeedTemp = 1.0f;
    bool reloading = false;
    float spreadmult = 1.0f;
    // One reload step lasts ReloadTime seconds of game time and then loads its rounds. A
    // template whose first-person animation carries a "ReloadComplete" event on its
    // "reloading" animation sets ReloadOnAnimationEvent and the event times the step instead
    // (only while the weapon has an animator; without one the clock still finishes it).
    float ReloadTime = 2.0f;
    bool ReloadOnAnimationEvent = false;
    double reloadTimeTmp = 0.0;  // when the running reload step began
    // Seconds from taking the weapon into the hands to its first shot (0: only FireRate).
    float DrawTime = 0.0f;
    double drawTimeTmp = 0.0;  // when the weapon was taken into the hands
    bool aiming = false;  // this weapon asked the controller to aim and has not ended it

    void Trigger() override;
    void Trigger2() override;
    bool Reload() override;
    void ReloadComplete() override;
    void OnAction() override;
    void Shoot();
    // Remembers the entry; an entry with a tag loads its rounds, within 0...AmmoMax.
    void SetCollectorSlot(const std::shared_ptr<ItemCollector>& collector);
    // The seed of the last shot (tests and the ray code's replay).
    std::uint8_t LastSeed() const { return lastSeed_; }

    CharacterInventory* Inventory() const;
    ItemData* AmmoItem() const;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool ReloadTimedByAnimation() const;
    // Ends the character's aiming and tells its camera whether a scope hides the weapon.
    void EndAiming(bool scopeHidesWeapon);
    std::uint8_t lastSeed_ = 0;
};
