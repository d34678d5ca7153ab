#pragma once
// The kinds of equip slots. Values are stored in templates and equipment texts: append only.

#include <cstdint>

enum class EquipType : std::int32_t {
    None = 0,
    PrimaryUse = 1,
    Head = 2,
    Armor = 3,
    BackPack = 4,
    Foot = 5,
    FPSItemView = 6,
    PrimaryGun = 7,
    SecondaryGun = 8,
    MeleeWeapon = 9,
    Grenade = 10,
    Use = 11,
};
