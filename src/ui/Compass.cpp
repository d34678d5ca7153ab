/*
 * Slides the strip sideways each frame from the yaw of the local playing character. With no strip
 * or no character the last position stays.
 */
#include "ui/Compass.h"

#include "characters/CharacterSystem.h"
#include "control/PlayingCharacter.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

void Compass::Update() {
    RectTransform* strip = CompassImage.Get();
    CharacterSystem* character = PlayingCharacter::Find(world());
    if (!strip || !character) return;
    const float width = StripWidth > 0.0f ? StripWidth : strip->rectSize().x;
    const float heading = Math::EulerAngles(character->transform().rotation()).y;
    // On a strip 720 units wide a degree is 2 units, so a heading of 90 gives x = -180.
    strip->anchoredPosition.x = -heading * (width / 360.0f);
}

KORVO_COMPONENT(Compass, Field("CompassImage", &Compass::CompassImage), Field("StripWidth", &Compass::StripWidth))
