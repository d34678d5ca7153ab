#pragma once
// The red flash of a hit: when the local character's HP drops the sprite becomes fully
// opaque, then fades toward clear by FadeSpeed x frame time a frame. Gaining health, or a
// new character (a respawn), never flashes.

#include <cstdint>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiImage;
class CharacterSystem;

class ScreenDamage : public Component {
public:
    Ref<UiImage> DamageSprite;
    float FadeSpeed = 15.0f;
    float alpha = 0.0f;
    std::uint8_t latestHP = 0;

    void GetHit(float duration) { alpha = duration; }

protected:
    void Update() override;

private:
    Ref<CharacterSystem> seen_;
};
