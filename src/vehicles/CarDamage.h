#pragma once
// A trigger volume on a car: whatever enters it takes damage by the car's speed
// (ClashDamage per m/s, at most 255), credited to the driver (the first seat's rider: its
// NetID and Team; -1 and team 0 without one). The car's own parts and riders are not hit.

#include <cstdint>
#include <memory>

#include "platform/scene/Component.h"

class AudioClip;
class Car;

class CarDamage : public Component {
public:
    std::shared_ptr<const AudioClip> ClashSound;
    std::uint8_t ClashDamage = 0;  // per m/s of speed
    Ref<Car> Root;                 // unset: the car of this object's root
    float VelocityThreshold = 3.0f;  // m/s above which the crash sound plays

protected:
    void Start() override;
    void OnTriggerEnter(Collider& other) override;
};
