/*
 * Compares the local character's HP with the last value seen, flashes the sprite on a drop and
 * then fades it, with or without a character.
 */
#include "ui/ScreenDamage.h"

#include "characters/CharacterSystem.h"
#include "control/PlayingCharacter.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/UiImage.h"

void ScreenDamage::Update() {
    UiImage* sprite = DamageSprite.Get();
    CharacterSystem* character = PlayingCharacter::Find(world());
    if (!sprite) return;
    if (character) {
        const std::uint8_t hp = character->HP.Get();
        // Storing the new character's HP first makes the comparison below find no drop.
        if (seen_.Get() != character) {
            seen_.Reset(character);
            latestHP = hp;
        }
        if (hp != latestHP) {
            if (hp < latestHP) alpha = 1.0f;
            latestHP = hp;
        }
    }
    const float t = Math::Clamp01(FadeSpeed * world().deltaTime());
    // At FadeSpeed 15 and a 0.02 s frame t is 0.3, so alpha goes 1, 0.7, 0.49.
    alpha = Math::Clamp01(alpha + (0.0f - alpha) * t);
    sprite->color.a = alpha;
}

KORVO_COMPONENT(ScreenDamage, Field("DamageSprite", &ScreenDamage::DamageSprite),
                Field("FadeSpeed", &ScreenDamage::FadeSpeed), Message("GetHit", &ScreenDamage::GetHit))
