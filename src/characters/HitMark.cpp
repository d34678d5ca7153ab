/*
 * Routes a hit on one body part to its entity and gives feedback for it. Start looks up the
 * DamageManager on the root of the hierarchy, and both message handlers depend on that reference:
 * without it a hit shows only its effect. OnHit scales the damage, applies it, then confirms and
 * shows the hit; OnHitTest skips the scaling and applying.
 */
#include "characters/HitMark.h"

#include <cmath>

#include "characters/ArmorSlot.h"
#include "characters/DamageManager.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void HitMark::Awake() { gameObject().SetLayer(HitboxPhysicLayer); }

void HitMark::Start() { DamageManage.Reset(transform().root().gameObject().GetComponent<DamageManager>()); }

float HitMark::ArmorFactor() const {
    float armor = 0.0f;
    // With no slot, or when EquippedArmor returns false, the factor stays 1 and armour changes
    // nothing.
    if (const ArmorSlot* slot = Armor.Get(); slot && slot->EquippedArmor(armor)) return 1.0f - armor;
    return 1.0f;
}

std::uint8_t HitMark::ScaleDamage(std::uint8_t damage, float mult, float armorFactor) {
    const float scaled = armorFactor * (static_cast<float>(damage) * mult);
    // Converting a float outside the byte's range is undefined in C++, so both ends are handled
    // before the cast. Damage 50 with mult 1.5 and armour 0.25 gives 0.75 × 75 = 56.25, which
    // becomes 56.
    if (!(scaled > 0.0f)) return 0;  // negative or NaN
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(scaled);
}

void HitMark::OnHit(const DamagePackage& pack) {
    if (DamageManager* target = DamageManage.Get()) {
        const std::uint8_t damage = ScaleDamage(pack.Damage, DamageMult, ArmorFactor());
        target->ApplyDamage(damage, pack.Direction, pack.ID, pack.Team);
        ConfirmLocalHit(pack);
    }
    ShowHitFX(pack);
}

void HitMark::OnHitTest(const DamagePackage& pack) {
    if (DamageManage) ConfirmLocalHit(pack);
    ShowHitFX(pack);
}

// The crosshair belongs to the first-person item of the local playing character, which the
// player manager knows; it follows that chain when it answers "HitConfirm".
void HitMark::ConfirmLocalHit(const DamagePackage& pack) {
    const GameManager* game = Korvo::gameManager().Get();
    // pack.ID names the attacker, so the confirmation goes no further on machines whose own player
    // did not attack.
    if (!game || game->PlayerNetID != pack.ID) return;
    if (GameObject* playerManager = Korvo::playerManager().Object()) world().SendMessage(*playerManager, "HitConfirm");
}

void HitMark::ShowHitFX(const DamagePackage& pack) {
    if (HitFX.empty()) return;
    // A dedicated server shows nothing: no effect objects to make and destroy per hit.
    if (const NetworkManager* session = NetworkManager::singleton();
        session && session->isServerActive() && !session->isClientActive())
        return;
    if (GameObject* fx = world().Instantiate(HitFX, pack.Position, Math::LookRotation(pack.Normal)))
        world().Destroy(fx, kHitFXLifeTime);
}

KORVO_COMPONENT(HitMark, Base<Component>(), Field("Armor", &HitMark::Armor),
                Field("HitFX", &HitMark::HitFX), Field("DamageMult", &HitMark::DamageMult),
                Field("HitboxPhysicLayer", &HitMark::HitboxPhysicLayer), Message("OnHit", &HitMark::OnHit),
                Message("OnHitTest", &HitMark::OnHitTest))
