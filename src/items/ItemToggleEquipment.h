#pragma once
// A body attachment that switches an object (a light) to a set state when its item is used.

#include <memory>
#include <vector>

#include "items/ItemEquipment.h"

class AudioClip;
class AudioSource;
class CharacterSystem;

class ItemToggleEquipment : public ItemEquipment {
public:
    Ref<CharacterSystem> character;
    Ref<GameObject> ItemToggle;
    bool IsActive = true;
    Ref<AudioSource> audioSource;
    std::shared_ptr<const AudioClip> SoundFire;
    std::vector<std::shared_ptr<const AudioClip>> DamageSound;

    void Action(Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed) override;

protected:
    void Start() override;  // after the inventory has parented the copy to its slot
};
