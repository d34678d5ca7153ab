#pragma once
// A close-combat creature: patrols a square around its home point, hunts the nearest living
// object of its TargetTag tags within DistanceMoveTo (any distance in RushMode), and strikes
// with the character's own attack when in reach (in its ready mood, or always in BrutalMode),
// at most once per AttackDelay. It thinks on the server only; the agent is sent to
// PositionTarget every frame at the character's move speed. Without an agent it logs once and
// switches itself off.

#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class CharacterSystem;
class NavMeshAgent;

class AICharacterControllerNav : public Component {
public:
    // ---- Fields (template-settable) ----
    std::vector<std::string> TargetTag{"Player"};
    float AIUpdateRate = 8.0f;
    float DistanceAttack = 2.0f;
    float DistanceMoveTo = 20.0f;
    float TurnSpeed = 10.0f;
    bool BrutalMode = false;
    bool RushMode = false;
    float PatrolRange = 10.0f;
    float AttackDelay = 0.5f;
    float IdleSoundDelay = 10.0f;

    // ---- Working state ----
    Ref<GameObject> ObjectTarget;
    Vector3 PositionTarget{0};
    Vector3 positionTemp{0};
    int aiTime = 0;
    int aiState = 0;
    double attackTemp = 0.0;
    double soundTime = 0.0;
    float soundTimeDuration = 0.0f;
    Vector3 targetDirectiom{0};
    double timeTmp = 0.0;

    void Attack(Vector3 direction);
    void AIDoAttack();

protected:
    void Start() override;
    void Update() override;

private:
    void Think();
    void Turn();
    void NewPatrolPoint();
    Ref<Component> character_;
    Ref<NavMeshAgent> navAgent_;
};
