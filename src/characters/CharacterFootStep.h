#pragma once
// Footstep sounds: one clip of FoodSteps every Delay metres a live character travels on the
// ground, at any speed.

#include <memory>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class AudioClip;
class AudioSource;
class CharacterSystem;

class CharacterFootStep : public Component {
public:
    Ref<AudioSource> audios;
    Ref<CharacterSystem> character;
    float delay = 0.0f;  // metres walked since the last step sound
    std::vector<std::shared_ptr<const AudioClip>> FoodSteps;
    float Delay = 3.0f;  // metres between step sounds

protected:
    void Start() override;
    void Update() override;
};
