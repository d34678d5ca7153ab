#pragma once
// Area damage, created locally on every machine (usually by a Projectile). When it starts it
// casts one ray from its centre towards every collider within Radius; along each ray, nearest
// first, it pushes rigid bodies and delivers "OnHit", and an object whose tag is a BlockerTag
// ("Scene": walls, terrain) takes the hit and shields what lies behind it on that ray. Trigger
// volumes are left out. Only the server's copy changes hit points (DamageManager decides);
// every copy pushes its local bodies and shows hit effects. It is destroyed after Duration.

#include <cstdint>
#include <string>
#include <vector>

#include "characters/DamageBase.h"
#include "platform/physics/RaycastHit.h"

class Collider;

class Explosion : public DamageBase {
public:
    bool IgnoreTeam = false;  // set: hits carry OwnerTeam (teammates spared); clear: team 0
    float Duration = 3.0f;    // lifetime of the explosion object
    float Force = 100.0f;     // push given to rigid bodies, and length of the hit direction
    float Radius = 30.0f;
    std::uint8_t Damage = 100;
    std::vector<std::string> BlockerTag{"Scene"};

    static constexpr float kUpwardsModifier = 3.0f;

    bool tagDestroyerCheck(const std::string& tag) const;

protected:
    void Start() override;

private:
    void Explode();

    std::vector<Collider*> inRange_;
    std::vector<RaycastHit> hits_;
};
