/*
 * Adds up the distance a character covers and plays a random clip once the sum reaches Delay, then
 * starts again from zero.
 */
#include "characters/CharacterFootStep.h"

#include "characters/CharacterSystem.h"
#include "control/CharacterMotor.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/math/Random.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void CharacterFootStep::Start() {
    audios.Reset(GetComponent<AudioSource>());
    character.Reset(GetComponent<CharacterSystem>());
}

void CharacterFootStep::Update() {
    CharacterSystem* body = character.Get();
    if (!body) return;
    // A character without a motor counts as standing on the ground.
    auto onGround = [body] {
        CharacterMotor* motor = body->Motor.Get();
        return !motor || motor->grounded;
    };
    if (body->enabled() && body->IsAlive && onGround() && delay >= Delay) {
        AudioSource* source = audios.Get();
        if (source && onGround() && !FoodSteps.empty())
            if (const auto& clip = FoodSteps[static_cast<size_t>(Random::Range(0, static_cast<int>(FoodSteps.size())))])
                source->PlayOneShot(clip, 1.0f);
        delay = 0.0f;
    }
    // The sum stops growing at Delay, so a long fall leaves at most one step due on landing. At 5
    // m/s a 0.02 s frame adds 0.1 m.
    if (delay < Delay) delay += Math::Magnitude(body->MoveVelocity) * world().deltaTime();
}

KORVO_COMPONENT(CharacterFootStep, Base<Component>(), Field("FoodSteps", &CharacterFootStep::FoodSteps),
                Field("Delay", &CharacterFootStep::Delay))
