/*
 * Runs a melee creature as a throttled decision loop on top of per-frame steering. Start resolves
 * the character and the navigation agent, and Update then feeds the agent's desired velocity to
 * the character as movement input. Think runs less often and communicates with Update mainly
 * through PositionTarget, which holds either a patrol point or the prey's position. aiState and
 * aiTime form a mood countdown measured in thoughts, not seconds. Attack keeps its own timer,
 * independent of the moods.
 */
#include "ai/AICharacterControllerNav.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/AICharacterShooterNav.h"
#include "ai/AIManager.h"
#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

void AICharacterControllerNav::Start() {
    character_.Reset(GetComponent<CharacterSystem>());
    navAgent_.Reset(GetComponent<NavMeshAgent>());
    // std::clamp lets NaN through, so a non-finite rate is replaced by the minimum first. The rate
    // is a divisor below and in Update.
    AIUpdateRate = std::clamp(std::isfinite(AIUpdateRate) ? AIUpdateRate : AICharacterShooterNav::kMinUpdateRate,
                              AICharacterShooterNav::kMinUpdateRate, AICharacterShooterNav::kMaxUpdateRate);
    if (!character_ || !navAgent_) {
        Log::ErrorOnce("AICharacterControllerNav/" + gameObject().name(), "AICharacterControllerNav on \"" + gameObject().name() +
                                                                               "\" has no " + (character_ ? "navigation agent" : "character") +
                                                                               "; it stays idle");
        SetEnabled(false);
        return;
    }
    navAgent_->SetAvoidancePriority(Random::Range(0, 100));
    positionTemp = PositionTarget = transform().position();
    aiState = 0;
    attackTemp = soundTime = world().time();
    timeTmp = world().time() - Random::Range(0.0f, 1.0f / AIUpdateRate);  // spread over frames
    soundTimeDuration = Random::Range(0.0f, IdleSoundDelay);
    static_cast<CharacterSystem*>(character_.Get())->NetID = -1;
}

void AICharacterControllerNav::NewPatrolPoint() {
    // Drawn around the stored home, not the current position, so patrols don't drift. A
    // PatrolRange of 10 gives up to 10 m on each axis, about 14 m at a corner.
    PositionTarget = positionTemp + Vector3(Random::Range(-PatrolRange, PatrolRange), 0, Random::Range(-PatrolRange, PatrolRange));
}

void AICharacterControllerNav::Update() {
    auto* c = static_cast<CharacterSystem*>(character_.Get());
    if (!c) return;
    const double now = world().time();
    // Sits ahead of the server check, so clients play idle sounds too, each on its own random
    // delay.
    if (now > soundTime + soundTimeDuration) {
        c->PlayIdleSound();
        soundTimeDuration = Random::Range(0.0f, IdleSoundDelay);
        soundTime = now;
    }
    if (!c->isServer() || !c->IsAlive || c->HP.Get() == 0) return;
    // The rate is an upper bound, as thoughts fall on frames: at 8 per second and 60 fps the 0.125
    // s wait ends on the 8th frame, about 7.5 thoughts per second.
    if (now > timeTmp + 1.0 / AIUpdateRate) {
        timeTmp = now;
        Think();
    }
    NavMeshAgent* agent = navAgent_.Get();
    agent->SetDestination(PositionTarget);
    agent->SetSpeed(c->GetCurrentMoveSpeed());
    const Vector3 v = agent->desiredVelocity();
    const float speed = std::hypot(v.x, v.z);
    // Input is a fraction of the agent's speed: 2 m/s wanted out of 4 gives length 0.5. The larger
    // divisor keeps it from exceeding 1.
    c->Move(speed > 0.05f ? Vector3(v.x, 0, v.z) / std::max(speed, agent->speed) : Vector3(0));
}

void AICharacterControllerNav::Turn() {
    const Vector3 dir(targetDirectiom.x, 0, targetDirectiom.z);
    // Standing on the goal leaves no heading to normalise, so the rotation stays as it is.
    if (Math::SqrMagnitude(dir) < 1e-6f) return;
    const float t = std::clamp(TurnSpeed * world().deltaTime(), 0.0f, 1.0f);
    transform().SetRotation(Math::Slerp(transform().rotation(), Math::LookRotation(Math::Normalized(dir), Math::Up), t));
}

void AICharacterControllerNav::Think() {
    auto* c = static_cast<CharacterSystem*>(character_.Get());
    c->isServerControl = true;
    // Overwrites the template's DistanceAttack at every thought.
    DistanceAttack = c->PrimaryWeaponDistance;
    const Vector3 own = transform().position();
    // Uses the goal left by the previous thought; PositionTarget moves to the prey only further
    // down.
    const float d = Math::Distance(own, PositionTarget);
    targetDirectiom = PositionTarget - own;
    Turn();
    GameObject* prey = ObjectTarget.Get();
    if (!prey) {
        float best = std::numeric_limits<float>::max();
        AIManager* ai = Korvo::aiManager().Get();
        for (const std::string& tag : TargetTag) {
            TargetCollector* list = ai ? ai->FindTargetTag(tag) : nullptr;
            if (!list) continue;
            for (const Ref<GameObject>& entry : list->Targets) {
                GameObject* o = entry.Get();
                if (!o || &o->transform().root() == &transform().root() || !AICharacterShooterNav::IsTargetable(*o)) continue;
                const float e = Math::Distance(o->transform().position(), own);
                // With DistanceMoveTo 20, candidates at 12, 7 and 9 m leave the one at 7. The best
                // distance carries across tags, and a tie goes to the later entry.
                if (e <= best && (e <= DistanceMoveTo || e <= DistanceAttack || RushMode)) {
                    ObjectTarget.Reset(o);
                    best = e;
                }
            }
        }
        // Without prey, mood 0 means "pick a new patrol point"; other moods keep the current one.
        if (aiState == 0) {
            aiState = 1;
            aiTime = Random::Range(10, 200);
            NewPatrolPoint();
        }
        if (aiTime < 1) {
            aiState = Random::Range(0, 4);
            aiTime = Random::Range(10, 200);
        } else {
            --aiTime;
        }
        return;
    }
    PositionTarget = prey->transform().position();
    if (aiTime < 1) {
        aiState = Random::Range(0, 4);
        aiTime = Random::Range(10, 100);
    } else {
        --aiTime;
    }
    if (d <= DistanceAttack) {
        if (aiState == 0 || BrutalMode) Attack(targetDirectiom);
    } else if (d <= DistanceMoveTo) {
        // A second turn in the same thought: with t at 0.2 the two cover 0.36 of the angle.
        Turn();
    } else {
        // PositionTarget still holds the prey's last position, so the creature walks there unless
        // mood 0 draws a patrol point.
        ObjectTarget.Reset();
        if (aiState == 0) {
            aiState = 1;
            aiTime = Random::Range(10, 500);
            NewPatrolPoint();
        }
    }
    if (GameObject* p = ObjectTarget.Get(); p && !AICharacterShooterNav::IsTargetable(*p)) ObjectTarget.Reset();
}

void AICharacterControllerNav::Attack(Vector3 /*direction*/) { AIDoAttack(); }

// Also registered as a message, so it checks the character and the delay itself rather than
// relying on Think.
void AICharacterControllerNav::AIDoAttack() {
    auto* c = static_cast<CharacterSystem*>(character_.Get());
    const double now = world().time();
    if (!c || !(now > attackTemp + AttackDelay)) return;
    c->DoDamage();
    c->CmdAttackAnimation(static_cast<std::uint8_t>(c->AttackType));
    attackTemp = now;
}

KORVO_COMPONENT(AICharacterControllerNav, Field("TargetTag", &AICharacterControllerNav::TargetTag),
                Field("AIUpdateRate", &AICharacterControllerNav::AIUpdateRate),
                Field("DistanceAttack", &AICharacterControllerNav::DistanceAttack),
                Field("DistanceMoveTo", &AICharacterControllerNav::DistanceMoveTo),
                Field("TurnSpeed", &AICharacterControllerNav::TurnSpeed),
                Field("BrutalMode", &AICharacterControllerNav::BrutalMode),
                Field("RushMode", &AICharacterControllerNav::RushMode),
                Field("PatrolRange", &AICharacterControllerNav::PatrolRange),
                Field("AttackDelay", &AICharacterControllerNav::AttackDelay),
                Field("IdleSoundDelay", &AICharacterControllerNav::IdleSoundDelay),
                Message("AIDoAttack", &AICharacterControllerNav::AIDoAttack))
