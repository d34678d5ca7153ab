/*
 * Switches a firearm to bot use when it is attached and remembers it. An attached object that is
 * null or holds no FPSWeaponEquipment clears the remembered one.
 */
#include "ai/AIWeapon.h"

#include "items/FPSWeaponEquipment.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

void AIWeapon::OnAttached(GameObject* item) {
    auto* gun = item ? item->GetComponent<FPSWeaponEquipment>() : nullptr;
    EquippedWeapon.Reset(gun);
    if (!gun) return;
    gun->InfinityAmmo = true;
    gun->IsVisible = false;
    if (AudioSource* sound = gun->audioSource.Get()) sound->SetEnabled(false);
}

KORVO_COMPONENT(AIWeapon, Message("OnAttached", &AIWeapon::OnAttached))
