#pragma once
// A hitbox: the component on a child object of an entity that carries one body part's
// collider. It answers "OnHit" by scaling the damage by its body-part multiplier and the
// armour of its equip slot and passing it to the entity's DamageManager, and shows the hit
// effect; "OnHitTest" does the same without damage.
//
// The scaled damage is clamped to 0-255 in floating point before it becomes a byte: an armour
// factor above 1 (negative armour), a product above 255 or NaN never wraps (NaN counts as 0).

#include <cstdint>

#include "characters/DamagePackage.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

class ArmorSlot;
class DamageManager;

class HitMark : public Component {
public:
    Ref<DamageManager> DamageManage;  // found at start on the root of the hierarchy
    Ref<ArmorSlot> Armor;             // the equip slot whose worn item protects this part
    TemplateRef HitFX;                // spawned where the part is hit, removed after 3 s
    float DamageMult = 1.0f;
    int HitboxPhysicLayer = 8;

    static constexpr float kHitFXLifeTime = 3.0f;

    void OnHit(const DamagePackage& pack);
    void OnHitTest(const DamagePackage& pack);

    // 1, or 1 − the armour of the item worn in the `Armor` slot.
    float ArmorFactor() const;
    // armorFactor × (damage × mult) in single precision, truncated toward zero, clamped to 0-255.
    static std::uint8_t ScaleDamage(std::uint8_t damage, float mult, float armorFactor);

protected:
    void Awake() override;
    void Start() override;

private:
    // The crosshair's confirmation, when the hit is the local player's own.
    void ConfirmLocalHit(const DamagePackage& pack);
    void ShowHitFX(const DamagePackage& pack);
};
