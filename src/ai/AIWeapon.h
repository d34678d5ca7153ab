#pragma once
// On a bot's first-person anchor: every firearm placed there ("OnAttached") becomes
// bottomless and silent in first person (no flash, tracer or fire sound from that copy; what
// others see and hear comes from the body attachment).

#include "platform/scene/Component.h"

class FPSWeaponEquipment;

class AIWeapon : public Component {
public:
    Ref<FPSWeaponEquipment> EquippedWeapon;
    void OnAttached(GameObject* item);
};
