#pragma once
// The body attachment of a weapon: what other players see of a shot (sound, muzzle flash and,
// for single-pellet shots, tracers drawn from the shot's seed).

#include <memory>
#include <vector>

#include "items/ItemEquipment.h"
#include "platform/scene/FieldCodec.h"

class AudioClip;
class AudioSource;
class CharacterSystem;

class ItemWeaponEquipment : public ItemEquipment {
public:
    Ref<CharacterSystem> character;
    TemplateRef MuzzleFX;
    TemplateRef ProjectileFX;
    Ref<AudioSource> audioSource;
    std::shared_ptr<const AudioClip> SoundFire;
    std::vector<std::shared_ptr<const AudioClip>> DamageSound;

    void Action(Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed) override;
    // The tracer directions of a shot: `num` draws of three integers in [-spread, spread)
    // (x, y, z) from a generator seeded with `seed`, scaled by 0.001 and added to `direction`.
    static std::vector<Vector3> TracerDirections(Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed);

protected:
    void Start() override;  // after the inventory has parented the copy to its slot
};
