/*
 * Shows a weapon's shot on the character's body. Start finds the audio source and character from
 * the hierarchy root, so parenting must come first. Action then plays the sound, spawns a
 * short-lived muzzle flash and, for a single pellet, a tracer along a direction computed from the
 * shot's seed.
 */
#include "items/ItemWeaponEquipment.h"

#include "characters/CharacterSystem.h"
#include "characters/SubtractiveRandom.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/World.h"

void ItemWeaponEquipment::Start() {
    GameObject& top = transform().root().gameObject();
    audioSource.Reset(top.GetComponentInChildren<AudioSource>(true));
    if (!audioSource) audioSource.Reset(GetComponent<AudioSource>());
    character.Reset(top.GetComponentInChildren<CharacterSystem>(true));
    if (CharacterSystem* c = character.Get()) c->DamageSound = DamageSound;
}

std::vector<Vector3> ItemWeaponEquipment::TracerDirections(Vector3 direction, std::uint8_t num, std::uint8_t spread,
                                                           std::uint8_t seed) {
    std::vector<Vector3> out;
    // The generator is built anew for each shot, so equal arguments give equal directions on every
    // peer.
    SubtractiveRandom random(seed);
    const int s = spread;
    for (int i = 0; i < num; ++i) {
        // Three separate statements fix the draw order x, y, z; as constructor arguments their
        // evaluation order would be unspecified. With spread 20 each draw is -20 to 19, an offset
        // of -0.020 to 0.019.
        const float x = static_cast<float>(random.Next(-s, s));
        const float y = static_cast<float>(random.Next(-s, s));
        const float z = static_cast<float>(random.Next(-s, s));
        out.push_back(direction + Vector3(x, y, z) * 0.001f);
    }
    return out;
}

// The flash is parented here and follows the weapon, while tracers stay unparented in the world.
void ItemWeaponEquipment::Action(Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed) {
    if (AudioSource* s = audioSource.Get(); s && s->isActiveAndEnabled() && SoundFire) s->PlayOneShot(SoundFire, 1.0f);
    if (!MuzzleFX.empty())
        if (GameObject* fx = world().Instantiate(MuzzleFX, transform().position(), transform().rotation(), &transform()))
            world().Destroy(fx, 2.0f);
    // Shots with several pellets show no tracers.
    if (num > 1 || ProjectileFX.empty()) return;
    for (const Vector3& d : TracerDirections(direction, num, spread, seed))
        world().Instantiate(ProjectileFX, transform().position(), Math::LookRotation(d, Math::Up));
}

KORVO_COMPONENT(ItemWeaponEquipment, Base<ItemEquipment>(), Field("MuzzleFX", &ItemWeaponEquipment::MuzzleFX),
                Field("ProjectileFX", &ItemWeaponEquipment::ProjectileFX), Field("SoundFire", &ItemWeaponEquipment::SoundFire),
                Field("DamageSound", &ItemWeaponEquipment::DamageSound))
