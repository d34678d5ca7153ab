/*
 * Plays a sound and switches an object when the item is used. Start searches from the root of the
 * hierarchy, so the attachment must already be parented to its character by then; Action works
 * with what Start found.
 */
#include "items/ItemToggleEquipment.h"

#include "characters/CharacterSystem.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/World.h"

void ItemToggleEquipment::Start() {
    GameObject& top = transform().root().gameObject();
    audioSource.Reset(top.GetComponentInChildren<AudioSource>(true));
    if (!audioSource) audioSource.Reset(GetComponent<AudioSource>());
    character.Reset(top.GetComponentInChildren<CharacterSystem>(true));
    // Replaces the character's whole list, even with an empty one, so the last attachment to start
    // decides it.
    if (CharacterSystem* c = character.Get()) c->DamageSound = DamageSound;
}

void ItemToggleEquipment::Action(Vector3, std::uint8_t, std::uint8_t, std::uint8_t) {
    if (AudioSource* s = audioSource.Get(); s && s->enabled() && SoundFire) s->PlayOneShot(SoundFire, 1.0f);
    if (GameObject* target = ItemToggle.Get()) target->SetActive(IsActive);
}

KORVO_COMPONENT(ItemToggleEquipment, Base<ItemEquipment>(), Field("ItemToggle", &ItemToggleEquipment::ItemToggle),
                Field("IsActive", &ItemToggleEquipment::IsActive), Field("SoundFire", &ItemToggleEquipment::SoundFire),
                Field("DamageSound", &ItemToggleEquipment::DamageSound))
