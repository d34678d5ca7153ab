#include "ai/AICharacterShooterNav.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/AIManager.h"
#include "ai/AIWeapon.h"
#include "ai/LandingClaims.h"
#include "characters/CharacterSystem.h"
#include "characters/DamageManager.h"
#include "control/CharacterMotor.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemEquipment.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "match/Airplane.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/CharacterSkyDriving.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "vehicles/CharacterDriver.h"

namespace {
constexpr float kFreeFallSpeed = 6.0f;  // m/s downward: a falling body, not a step down
constexpr float kReach = 1.8f;          // metres to an item for taking it
constexpr float kEyeHeight = 1.5f;      // above the feet: a standing character's eyes and head
constexpr float kShooterClearance = 0.6f;  // a sight ray starts this far out of its eye
constexpr float kCoverReach = 1.0f;     // metres from the cover point that count as there
constexpr int kCoverDirections = 12;
constexpr int kCoverPathTries = 4;      // hidden points whose path is searched, at most
constexpr double kCoverLookInterval = 1.0;  // s between searches
constexpr double kStuckInterval = 1.5;  // s between checks that a walking bot gets anywhere
constexpr double kSidestepTime = 0.6;   // s of a step aside
constexpr double kHurtMemory = 1.0;     // s a hit waits for its attacker to be found
constexpr double kLootGiveUp = 20.0;    // s spent on one item before another is tried
constexpr size_t kLootSkipMemory = 8;   // items given up, remembered
constexpr double kUnstickTime = 1.5;    // s of walking straight to get free
constexpr int kWayOutDirections = 24;
constexpr float kWayOutReach = 12.0f;   // metres looked along each direction for a way out
constexpr int kGoalTries = 5;           // roaming goals drawn before the circle's centre is taken
constexpr float kSeaLevel = 0.5f;       // ground lower than this lies under the sea

float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
}  // namespace

CharacterSystem* AICharacterShooterNav::character() const { return static_cast<CharacterSystem*>(character_.Get()); }

bool AICharacterShooterNav::IsTargetable(GameObject& object) {
    if (object.IsBeingDestroyed() || !object.activeInHierarchy()) return false;
    auto* c = object.GetComponent<CharacterSystem>();
    if (!c) return false;
    if (!c->IsAlive || c->HP.Get() == 0) return false;
    // Seated in a vehicle or the plane: the seat switches the body's motor or controller off.
    CharacterMotor* motor = c->Motor.Get();
    CharacterController* controller = c->controller.Get();
    if ((motor && !motor->enabled()) || (controller && !controller->enabled())) return false;
    if (motor && !motor->grounded && motor->movement.velocity.y < -kFreeFallSpeed) return false;
    // Still coming down from the plane, under the parachute too: nobody is shot before landing.
    if (const auto* sky = object.GetComponent<CharacterSkyDriving>(); sky && sky->isJumpped && !sky->isGrounded) return false;
    return true;
}

void AICharacterShooterNav::Start() {
    character_.Reset(GetComponent<CharacterSystem>());
    navAgent_.Reset(GetComponent<NavMeshAgent>());
    AIUpdateRate = std::clamp(std::isfinite(AIUpdateRate) ? AIUpdateRate : kMinUpdateRate, kMinUpdateRate, kMaxUpdateRate);
    SprayTimeMin = std::max(0.1f, SprayTimeMin);
    SprayTimeMax = std::max(SprayTimeMin, SprayTimeMax);
    if (NavMeshAgent* agent = navAgent_.Get()) agent->SetAvoidancePriority(Random::Range(0, 100));
    positionTemp = transform().position();
    aiState = 0;
    const double now = world().time();
    attackTemp = soundTime = now;
    // Bots spawned together think in different frames.
    timeTmp = now - Random::Range(0.0f, 1.0f / AIUpdateRate);
    soundTimeDuration = Random::Range(0.0f, IdleSoundDelay);
    if (CharacterSystem* c = character()) {
        c->NetID = -1;
        c->isServerControl = true;
        if (auto* inv = dynamic_cast<CharacterInventory*>(c->inventory.Get())) {
            inventory_.Reset(inv);
            if (!Pointer) Pointer = inv->Pointer;
            // Guns taken into the hands become bottomless and silent in first person.
            if (ItemSticker* anchor = inv->FPSObject.Get())
                if (!anchor->gameObject().GetComponent<AIWeapon>()) anchor->gameObject().AddComponent<AIWeapon>();
        }
    }
    const char* missing = !character() ? "character" : !navAgent_ ? "navigation agent" : !Pointer ? "Pointer" : nullptr;
    if (missing) {
        Log::ErrorOnce("AICharacterShooterNav/" + gameObject().name(),
                       "AICharacterShooterNav on \"" + gameObject().name() + "\" has no " + missing + "; it stays idle");
        SetEnabled(false);
        return;
    }
    lastHP_ = character()->HP.Get();
    CoverChance = std::clamp(std::isfinite(CoverChance) ? CoverChance : 0.0f, 0.0f, 1.0f);
    CoverRange = std::clamp(std::isfinite(CoverRange) ? CoverRange : 0.0f, 0.0f, kMaxCoverRange);
    CoverTime = std::max(0.0f, std::isfinite(CoverTime) ? CoverTime : 0.0f);
    started_ = true;
}

bool AICharacterShooterNav::ServerThinks() {
    CharacterSystem* c = character();
    return started_ && c && c->isServer() && c->IsAlive && c->HP.Get() > 0;
}

FPSWeaponEquipment* AICharacterShooterNav::HeldFirearm() const {
    auto* inv = static_cast<CharacterInventory*>(inventory_.Get());
    auto* gun = inv ? dynamic_cast<FPSWeaponEquipment*>(inv->FPSEquipment.Get()) : nullptr;
    return gun && IsFirearm(*gun) ? gun : nullptr;
}

bool AICharacterShooterNav::IsFirearm(const FPSWeaponEquipment& weapon) { return weapon.Distance > kMeleeReach; }

void AICharacterShooterNav::Update() {
    CharacterSystem* c = character();
    if (!c) return;
    const double now = world().time();
    if (now > soundTime + soundTimeDuration) {
        c->PlayIdleSound();
        soundTimeDuration = Random::Range(0.0f, IdleSoundDelay);
        soundTime = now;
    }
    if (!ServerThinks()) return;
    c->isServerControl = true;
    if (RidingOrFalling(now)) return;
    currentDistanceWeapon = std::min(c->PrimaryWeaponDistance * std::clamp(EngageRangeFactor, 0.05f, 1.0f), DistanceAttack);
    if (now > timeTmp + 1.0 / AIUpdateRate) {
        timeTmp = now;
        Think(now);
    }
    attacking();
    Turn(world().deltaTime());
    NavMeshAgent* agent = navAgent_.Get();
    agent->SetSpeed(c->GetCurrentMoveSpeed());
    if (Unstick(now)) return;
    // Walk along the agent's path, the way a stick would push the body.
    const Vector3 v = agent->desiredVelocity();
    const float speed = Flat(v);
    c->Move(speed > 0.05f ? Vector3(v.x, 0, v.z) / std::max(speed, agent->speed) : Vector3(0));
}

bool AICharacterShooterNav::Unstick(double now) {
    CharacterSystem* c = character();
    CharacterMotor* motor = c->Motor.Get();
    const Vector3 own = transform().position();
    if (now < unstickUntil_) {
        if (motor) motor->inputJump = unstickJump_ && now < unstickFrom_ + 0.2;
        c->Move(unstickDirection_);
        return true;
    }
    if (motor) motor->inputJump = false;
    if (now < stuckCheck_ + kStuckInterval) return false;
    // Going somewhere but not getting there (caught on a door jamb, a roof, a ledge or a
    // rock): as a player would, first step aside, then look for the way out and take it.
    // Creeping counts too: a bot leaning on a parked car (which the mesh does not know of)
    // pushes it along at a fraction of its walk.
    const Vector3 goal = navAgent_->destination();
    const float least = std::max(0.5f, 0.25f * navAgent_->speed * static_cast<float>(kStuckInterval));
    const bool stuck = Flat(goal - own) > 2.5f && Flat(own - stuckFrom_) < least;
    stuckFrom_ = own;
    stuckCheck_ = now;
    if (!stuck) {
        stuckCount_ = 0;
        return false;
    }
    const Vector3 toGoal = Math::Normalized(Vector3(goal.x - own.x, 0, goal.z - own.z));
    auto openAlong = [&](const Vector3& d) {
        // Open at the knees and at the head: a window is no way out.
        float open = kWayOutReach;
        for (float height : {0.4f, 1.6f}) {
            RaycastHit hit;
            if (Physics::Raycast(own + Math::Up * height + d * 0.4f, d, hit, kWayOutReach)) open = std::min(open, hit.distance);
        }
        return open;
    };
    unstickFrom_ = now;
    if (++stuckCount_ % 2 == 1) {
        // A step to the more open side, across the way it wanted to go.
        const Vector3 left(-toGoal.z, 0, toGoal.x);
        unstickDirection_ = openAlong(left) >= openAlong(-left) ? left : -left;
        unstickJump_ = false;
        unstickUntil_ = now + kSidestepTime;
        return false;
    }
    // The way out: of the directions around, the most open one, leaning toward the goal (a
    // door, the edge of a roof, round a rock), with a jump.
    const float start = Random::Range(0.0f, 6.2831853f);
    float best = -1e9f;
    for (int k = 0; k < kWayOutDirections; ++k) {
        const float a = start + 6.2831853f * static_cast<float>(k) / kWayOutDirections;
        const Vector3 d(std::cos(a), 0, std::sin(a));
        const float score = openAlong(d) + 3.0f * Math::Dot(d, toGoal) + Random::Range(0.0f, 1.0f);
        if (score <= best) continue;
        best = score;
        unstickDirection_ = d;
    }
    unstickJump_ = true;
    unstickUntil_ = now + kUnstickTime;
    return false;
}

bool AICharacterShooterNav::RidingOrFalling(double now) {
    const auto* driver = GetComponent<CharacterDriver>();
    auto* sky = GetComponent<CharacterSkyDriving>();
    const Vehicle* vehicle = driver ? driver->CurrentVehicle.Get() : nullptr;
    if (!vehicle) {
        jumpAt_ = -1.0;
        if (!sky || !sky->isJumpped) return false;
        if (!sky->isGrounded) {
            SteerFall(*sky);
            return true;
        }
        if (!landed_) {
            // Down: the landing point is home, and the stick is let go.
            landed_ = true;
            landedAt_ = now;
            positionTemp = transform().position();
            character()->Move(Vector3(0));
            character()->Sprint = false;
        }
        return false;
    }
    const auto* plane = dynamic_cast<const Airplane*>(vehicle);
    if (!plane || !sky || !vehicle->NeedParachute) return true;
    if (jumpAt_ < 0.0) {
        // Just seated: a landing point of its own, and the jump abeam of it. Without one, out
        // at a moment of the flight of its own, not over its first or last stretch.
        ClaimLanding(*plane);
        const float flight = plane->Speed > 0.0f ? plane->EjectDistance / plane->Speed : 0.0f;
        jumpAt_ = now + Random::Range(0.25f, 0.85f) * flight;
    }
    const Vector3 way = plane->transform().position() - flightStart_;
    const bool jump = hasClaim_ ? Math::Dot(Vector3(way.x, 0, way.z), flightDirection_) >= jumpAlong_ : now >= jumpAt_;
    if (jump) sky->CmdJumpOutThePlane();
    return true;
}

void AICharacterShooterNav::ClaimLanding(const Airplane& plane) {
    hasClaim_ = false;
    AIManager* ai = Korvo::aiManager().Get();
    if (!ai) return;
    const Vector3 at = plane.transform().position();
    Vector3 forward = plane.transform().forward();
    forward.y = 0;
    if (!(Math::SqrMagnitude(forward) > 1e-6f)) return;
    LandingClaims::Flight flight;
    flight.plane = const_cast<GameObject*>(&plane.gameObject());
    flight.start = at;
    flight.direction = Math::Normalized(forward);
    // Jump points from a little ahead to just before the plane throws everybody out.
    const float flown = Flat(at - plane.initialPos);
    flight.from = std::min(15.0f, std::max(0.0f, plane.EjectDistance - flown - 10.0f));
    flight.to = plane.EjectDistance - flown - 10.0f;
    flight.height = at.y;
    LandingClaims::Claim claim;
    if (!ai->Landings.Pick(world(), gameObject(), flight, claim)) return;
    hasClaim_ = true;
    claimSpot_ = claim.spot;
    flightStart_ = flight.start;
    flightDirection_ = flight.direction;
    jumpAlong_ = claim.along;
}

void AICharacterShooterNav::SteerFall(CharacterSkyDriving& sky) {
    CharacterSystem* c = character();
    CharacterMotor* motor = c->Motor.Get();
    if (!hasClaim_ || !motor) {
        c->Move(Vector3(0));
        return;
    }
    const Vector3 own = transform().position();
    const Vector3 to(claimSpot_.x - own.x, 0, claimSpot_.z - own.z);
    const float d = Flat(to);
    // The open parachute carries farther per metre of drop than the free fall: a far point is
    // glided to, as a player would.
    if (!sky.Released.Get() && d > 0.35f * (own.y - claimSpot_.y)) sky.ReleaseParachute();
    // Full speed of the falling body toward the point, easing off over the last metres; the
    // motor's input is in units of its own top speed.
    c->Sprint = true;
    const float speed = std::min(c->GetCurrentMoveSpeed(), 1.5f * d);
    const float unit = std::max(0.1f, motor->maxForwardSpeed);
    c->Move(d > 0.2f ? to / d * (speed / unit) : Vector3(0));
    if (d > 0.5f) targetDirection = to;
    Turn(world().deltaTime());
}

bool AICharacterShooterNav::InsideSafeCircle(const Vector3& p, float margin) const {
    auto* rules = dynamic_cast<BattleRoyaleGamePlay*>(Korvo::NetworkGameplay().Get());
    if (!rules || !rules->IsBattleStart.Get() || !(rules->Radius.Get() > 0)) return true;
    const Vector3 d = p - rules->CentreArea.Get();
    return Flat(d) <= std::max(0.0f, rules->Radius.Get() - margin);
}

void AICharacterShooterNav::Think(double now) {
    CharacterSystem* c = character();
    const Vector3 own = transform().position();
    const float d = Math::Distance(own, PositionTarget);
    GameObject* target = ObjectTarget.Get();
    if (target && !IsTargetable(*target)) {
        // Down, seated or falling: the burst at it ends too.
        ObjectTarget.Reset();
        target = nullptr;
        aiState = 0;
        isShooting = false;
    }
    // Outside the safe circle: get in first (sprinting), fight on the way only if attacked.
    const bool outside = !InsideSafeCircle(own, 2.0f);
    c->Sprint = outside;
    if (Cover(now, outside)) return;
    target = ObjectTarget.Get();

    if (!target) {
        isShooting = false;
        if (Fighting && HeldFirearm()) {
            if (GameObject* found = findTarget()) {
                ObjectTarget.Reset(found);
                targetSpottedTime = now;
                timeTmpLoseTarget = now;
                aiState = 0;
                return;
            }
        }
        if (!outside && !HeldFirearm()) {
            Loot(now);
            if (lootTarget_) return;
        }
        if (aiState == 0 || (outside && InsideSafeCircle(PositionMove, 1.0f) == false)) {
            aiState = 1;
            aiTime = Random::Range(1.0f, std::max(1.0f, IdleTime));
            PositionTarget = PositionMove = getRandomGo();
            SetDestination(PositionMove);
        }
        // A leg ends early once its goal is reached: nobody stands about in the open.
        if (aiTime > 0 && navAgent_->remainingDistance() > 1.0f) aiTime -= 1.0f / AIUpdateRate;
        else aiState = 0;
        const Vector3 v = navAgent_->desiredVelocity();
        if (Flat(v) > 0.01f) targetDirection = Math::Normalized(Vector3(v.x, 0, v.z));
        return;
    }

    PositionTarget = target->transform().position();
    // Mood.
    if (aiTime > 0) {
        aiTime -= 1.0f / AIUpdateRate;
    } else {
        aiState = Random::Range(0, 4);
        aiTime = Random::Range(1.0f, std::max(1.0f, CombatTime));
        if (d < DistanceKill) aiState = Random::Range(0, 2);
        if (aiState == 0) PositionMove = own;
        else if (aiState == 1 || aiState == 2) PositionMove = getRandomGo();
    }
    // Aim: a point near the target's chest, off by the skill, the range and own movement.
    const float moving = navAgent_ ? std::min(1.0f, Flat(navAgent_->desiredVelocity()) / 2.0f) : 0.0f;
    const float scatter = std::max(0.0f, (1.0f - Accuracy) + AimErrorPerMetre * d + AimErrorMoving * moving);
    const Vector3 offset(static_cast<float>(Random::Range(-100, 100)) / 100.0f,
                         static_cast<float>(Random::Range(-100, 100)) / 100.0f,
                         static_cast<float>(Random::Range(-100, 100)) / 100.0f);
    AimAt(PositionTarget + offset * scatter + Math::Up * (0.6f + static_cast<float>(Random::Range(0, 100)) / 100.0f));

    const Vector3 toTarget = PositionTarget - own;
    auto walkDirection = [&] {
        const Vector3 v = navAgent_->desiredVelocity();
        return Flat(v) > 0.01f ? Math::Normalized(Vector3(v.x, 0, v.z)) : targetDirection;
    };
    if (d <= currentDistanceWeapon) {
        if (Pointer && canSeeTarget(Pointer->transform().position(), *target)) {
            if (aiState == 0) {
                Attack();
                PositionMove = own;
                targetDirection = toTarget;
            } else if (aiState == 1) {
                Attack();
                PositionMove = positionMoveTmp;
                targetDirection = toTarget;
            } else if (aiState == 2) {
                isShooting = false;
                PositionMove = positionMoveTmp;
                targetDirection = walkDirection();
            }
            timeTmpLoseTarget = now;
        } else {
            if (aiState != 2) PositionMove = PositionTarget;
            targetDirection = walkDirection();
            isShooting = false;
            if (now >= timeTmpLoseTarget + TimeLoseTarget) {
                ObjectTarget.Reset();
                return;
            }
        }
    } else if (d <= DistanceMoveTo) {
        if (aiState == 0) {
            Attack();
            PositionMove = own;
            targetDirection = toTarget;
        } else if (aiState == 1) {
            PositionMove = PositionTarget;
            targetDirection = toTarget;
        } else if (aiState == 2) {
            PositionMove = positionMoveTmp;
            targetDirection = walkDirection();
        }
    } else {
        ObjectTarget.Reset();
        aiState = 0;
        isShooting = false;
    }
    // The zone outranks the fight: one goal inside the circle, kept while it stays inside.
    if (outside) {
        if (!InsideSafeCircle(positionMoveTmp, 1.0f)) getRandomGo();
        PositionMove = positionMoveTmp;
    }
    SetDestination(PositionMove);
    if (!LockTarget) {
        if (GameObject* closer = findTarget(); closer && closer != ObjectTarget.Get()) {
            ObjectTarget.Reset(closer);
            targetSpottedTime = now;
        }
    }
}

bool AICharacterShooterNav::Cover(double now, bool outside) {
    CharacterSystem* c = character();
    const std::uint8_t hp = c->HP.Get();
    // A hit counts for a second: the attacker may not be found at once (the target lists
    // answer a first request only from the next refresh on).
    if (hp < lastHP_) hurtAt_ = now;
    const bool hurt = now < hurtAt_ + kHurtMemory;
    provoked_ = provoked_ || hurt;
    lastHP_ = hp;
    FPSWeaponEquipment* gun = HeldFirearm();
    const bool reloading = gun && gun->reloading;
    if (!takingCover_ && !outside && (hurt || reloading) && CoverRange > 0 && now >= coverLook_ + kCoverLookInterval) {
        GameObject* attacker = hurt ? Attacker(c->directionHit) : ObjectTarget.Get();
        // Without a gun there is nothing to answer with: always run, to cover or away.
        const bool unarmed = !gun;
        if (attacker) hurtAt_ = -1e9;  // this hit is dealt with, cover or not
        if (attacker && (reloading || unarmed || Random::Value() < CoverChance)) {
            coverLook_ = now;
            Vector3 spot;
            const Vector3 eye = attacker->transform().position() + Math::Up * kEyeHeight;
            if (FindCover(eye, spot) || (unarmed && FindEscape(eye, spot))) {
                takingCover_ = true;
                coverReached_ = false;
                coverPoint_ = spot;
                threat_.Reset(attacker);
                const float way = Math::Distance(spot, transform().position());
                coverGiveUp_ = now + 1.0 + 2.0 * way / std::max(1.0f, c->GetCurrentMoveSpeed());
                isShooting = false;
            }
        }
    }
    if (!takingCover_) {
        // Hit and staying put: at least face the way the shot came from, to see who fired.
        if (hurt && !ObjectTarget && Math::SqrMagnitude(c->directionHit) > 1e-6f) targetDirection = -c->directionHit;
        return false;
    }
    GameObject* threat = threat_.Get();
    const Vector3 own = transform().position();
    if (!coverReached_ && Flat(coverPoint_ - own) <= kCoverReach) {
        coverReached_ = true;
        coverUntil_ = now + CoverTime;
    }
    const bool done = coverReached_ ? now >= coverUntil_ && !reloading : now >= coverGiveUp_;
    if (outside || !threat || !IsTargetable(*threat) || done) {
        // Back to the fight: the attacker becomes the target, seen afresh.
        takingCover_ = false;
        if (threat && IsTargetable(*threat) && Fighting && HeldFirearm()) {
            ObjectTarget.Reset(threat);
            targetSpottedTime = now;
            timeTmpLoseTarget = now;
            aiTime = 0;
        }
        threat_.Reset();
        return false;
    }
    isShooting = false;
    c->Sprint = !coverReached_;
    SetDestination(coverPoint_);
    const Vector3 v = navAgent_->desiredVelocity();
    // Running there the body faces the way; in cover it watches the corner it came round.
    targetDirection = coverReached_ || Flat(v) < 0.01f ? threat->transform().position() - own : Vector3(v.x, 0, v.z);
    return true;
}

GameObject* AICharacterShooterNav::Attacker(const Vector3& hitDirection) const {
    const float length = Math::Magnitude(hitDirection);
    if (!(length > 1e-3f)) return nullptr;  // the zone, a fall: nobody to hide from
    const Vector3 back = -hitDirection / length;
    AIManager* ai = Korvo::aiManager().Get();
    if (!ai) return nullptr;
    const Vector3 own = transform().position();
    const Transform* self = &transform().root();
    GameObject* best = nullptr;
    float bestOff = std::numeric_limits<float>::max();
    auto consider = [&](GameObject* o) {
        if (!o || &o->transform().root() == self || !IsTargetable(*o)) return;
        const Vector3 d = o->transform().position() - own;
        const float along = Math::Dot(d, back);
        if (along <= 0 || along > kMaxCoverRange * 20.0f) return;
        // Off the line back along the shot, allowing for the shooter's spread with range.
        const float off = Math::Magnitude(d - back * along);
        if (off > 2.0f + 0.1f * along || off >= bestOff) return;
        bestOff = off;
        best = o;
    };
    consider(ObjectTarget.Get());
    for (const std::string& tag : TargetTag)
        if (TargetCollector* list = ai->FindTargetTag(tag))
            for (const Ref<GameObject>& entry : list->Targets) consider(entry.Get());
    return best;
}

bool AICharacterShooterNav::HiddenFrom(const Vector3& eye, const Vector3& feet) const {
    for (float height : {kEyeHeight, 1.0f}) {
        const Vector3 to = feet + Math::Up * height;
        Vector3 d = to - eye;
        const float length = Math::Magnitude(d);
        if (!(length > kShooterClearance + 0.5f)) return false;
        d /= length;
        // From just outside the attacker's own body; only the world hides, never a character.
        RaycastHit hit;
        const Vector3 from = eye + d * kShooterClearance;
        if (!Physics::Raycast(from, d, hit, length - kShooterClearance - 0.3f)) return false;
        if (!hit.collider || hit.collider->transform().root().gameObject().GetComponent<DamageManager>()) return false;
    }
    return true;
}

bool AICharacterShooterNav::FindCover(const Vector3& eye, Vector3& spot) const {
    NavigationWorld& nav = NavigationWorld::Of(world());
    if (!nav.Mesh().Valid()) return false;
    const Vector3 own = transform().position();
    // Rings of points around the bot, nearest ring first; the first hidden point of a ring
    // that does not lead toward the attacker wins, reachable over the mesh.
    const float start = Random::Range(0.0f, 6.2831853f);
    const float threatDistance = Flat(eye - own);
    int paths = 0;
    for (float ring : {0.25f, 0.5f, 0.75f, 1.0f}) {
        const float r = std::max(2.0f, CoverRange * ring);
        for (int k = 0; k < kCoverDirections; ++k) {
            const float a = start + 6.2831853f * static_cast<float>(k) / kCoverDirections;
            Vector3 on;
            if (!nav.Mesh().NearestPoint(own + Vector3(std::cos(a) * r, 0, std::sin(a) * r), {1.0f, 3.0f, 1.0f}, on)) continue;
            if (Flat(on - own) < 1.0f || Flat(eye - on) < threatDistance - 0.5f * r) continue;
            if (!HiddenFrom(eye, on)) continue;
            std::vector<Vector3> corners;
            if (++paths > kCoverPathTries) return false;
            if (!nav.Mesh().FindPath(own, on, corners) || corners.empty()) continue;
            float way = 0;
            for (size_t i = 1; i < corners.size(); ++i) way += Math::Distance(corners[i - 1], corners[i]);
            if (way > 2.0f * CoverRange + 5.0f) continue;
            spot = on;
            return true;
        }
    }
    return false;
}

bool AICharacterShooterNav::FindEscape(const Vector3& from, Vector3& spot) const {
    NavigationWorld& nav = NavigationWorld::Of(world());
    if (!nav.Mesh().Valid()) return false;
    const Vector3 own = transform().position();
    Vector3 away(own.x - from.x, 0, own.z - from.z);
    if (!(Flat(away) > 0.1f)) away = transform().forward();
    away.y = 0;
    away = Math::Normalized(away);
    // Straight away first, then turning off to either side; a point in the safe circle wins.
    for (float turn : {0.0f, 0.7f, -0.7f, 1.4f, -1.4f}) {
        const float cs = std::cos(turn), sn = std::sin(turn);
        const Vector3 d(away.x * cs - away.z * sn, 0, away.x * sn + away.z * cs);
        Vector3 on;
        if (!nav.Mesh().NearestPoint(own + d * CoverRange * 1.5f, {2.0f, 4.0f, 2.0f}, on)) continue;
        if (Flat(on - own) < 3.0f || !InsideSafeCircle(on, 1.0f)) continue;
        spot = on;
        return true;
    }
    return false;
}

void AICharacterShooterNav::Loot(double now) {
    CharacterSystem* c = character();
    auto* inv = static_cast<CharacterInventory*>(inventory_.Get());
    if (!inv) return;
    // Hold the first firearm carried; a bot with a gun fights, as a player would.
    for (const ItemEntry& entry : inv->Items) {
        if (!entry || !entry->Item || entry->InUse || entry->Item->ItemFPS.empty()) continue;
        const auto* gun = dynamic_cast<const FPSWeaponEquipment*>(entry->Item->FPSPrototype.Get());
        if (!gun || !IsFirearm(*gun)) continue;
        inv->ToggleUseEquipped(entry);
        lootTarget_.Reset();
        Fighting = true;
        return;
    }
    const Vector3 own = transform().position();
    GameObject* item = lootTarget_.Get();
    if (item && !item->IsBeingDestroyed() && (lootTries_ > 8 || now > lootSince_ + kLootGiveUp)) {
        // Out of reach after all (behind a wall, on a roof): another one, this one not again.
        if (lootSkip_.size() >= kLootSkipMemory) lootSkip_.erase(lootSkip_.begin());
        lootSkip_.emplace_back(item);
        item = nullptr;
    }
    if (!item || item->IsBeingDestroyed()) {
        lootTarget_.Reset();
        lootTries_ = 0;
        // Nothing near at the last look: the ground is searched again a second later.
        if (now < lootSearch_ + kLootSearchInterval) return;
        lootSearch_ = now;
        AIManager* ai = Korvo::aiManager().Get();
        TargetCollector* items = ai ? ai->FindTargetTag(LootTag) : nullptr;
        if (!items) return;
        float best = LootRange;
        // Just landed, it keeps to its own spot: loot nearer another's landing is theirs.
        const bool looting = landed_ && hasClaim_ && now < landedAt_ + LandingLootTime;
        // Wearables no better than one of that kind it carries are no find: taking one drops
        // the one it has, which it would then take back, and so on. A better one is taken
        // (and the one dropped is then no better).
        const ItemManager* catalogue = Korvo::itemManager().Get();
        auto carriesKind = [&](const GameObject& pickup, const ItemData& found) {
            // What a pickup is worn as is its catalogue entry's.
            const ItemData* entryOf = catalogue ? catalogue->GetItemDataByTemplate(pickup.TemplateName()) : nullptr;
            if (!entryOf && catalogue) entryOf = catalogue->GetItemDataByName(found.ItemName);
            const ItemEquipment* wear = entryOf && found.UniqueItem ? entryOf->Equipment() : nullptr;
            if (!wear || wear->itemType == EquipType::None) return false;
            for (const ItemEntry& entry : inv->Items) {
                const ItemEquipment* own = entry && entry->Item ? entry->Item->Equipment() : nullptr;
                if (own && own->itemType == wear->itemType && wear->Armor <= own->Armor &&
                    wear->InventoryPlus <= own->InventoryPlus)
                    return true;
            }
            return false;
        };
        for (const Ref<GameObject>& entry : items->Targets) {
            GameObject* o = entry.Get();
            if (!o || o->IsBeingDestroyed() || o->transform().parent()) continue;
            const float e = Math::Distance(o->transform().position(), own);
            if (e >= best) continue;
            const ItemData* found = o->GetComponent<ItemData>();
            if (!found || carriesKind(*o, *found)) continue;
            if (std::any_of(lootSkip_.begin(), lootSkip_.end(), [&](const Ref<GameObject>& r) { return r.Get() == o; })) continue;
            if (looting && ai->Landings.ToNearestOther(o->transform().position(), gameObject()) <
                               Flat(o->transform().position() - claimSpot_))
                continue;
            best = e;
            lootTarget_.Reset(o);
        }
        item = lootTarget_.Get();
        if (!item) return;
        lootSince_ = now;
        SetDestination(item->transform().position());
    }
    targetDirection = item->transform().position() - own;
    if (Math::Distance(item->transform().position(), own) <= kReach + 1.0f) {
        if (now >= lootTry_ + 0.5) {
            lootTry_ = now;
            ++lootTries_;
            c->Interactive(item);
        }
    } else if (!navAgent_->hasPath() && lootTries_++ > 0) {
        SetDestination(item->transform().position());
    }
}

void AICharacterShooterNav::AimAt(const Vector3& point) {
    GameObject* p = Pointer.Get();
    if (!p) return;
    const Vector3 d = point - p->transform().position();
    if (Math::SqrMagnitude(d) < 1e-6f) return;
    p->transform().SetRotation(Math::LookRotation(Math::Normalized(d), Math::Up));
}

void AICharacterShooterNav::Turn(float dt) {
    Vector3 dir(targetDirection.x, 0, targetDirection.z);
    if (Math::SqrMagnitude(dir) < 1e-6f) return;
    const Quaternion look = Math::LookRotation(Math::Normalized(dir), Math::Up);
    const float t = std::clamp(TurnSpeed * dt, 0.0f, 1.0f);
    // The aim point keeps its world direction while the body turns under it.
    GameObject* p = Pointer.Get();
    const Quaternion aim = p ? p->transform().rotation() : Quaternion(1, 0, 0, 0);
    transform().SetRotation(Math::Slerp(transform().rotation(), look, t));
    if (p) p->transform().SetRotation(aim);
}

void AICharacterShooterNav::Attack() {
    if (isShooting) return;
    sprayTime = Random::Range(SprayTimeMin, SprayTimeMax);
    timeSprayTmp = world().time();
    isShooting = true;
}

void AICharacterShooterNav::attacking() {
    if (!isShooting) return;
    const double now = world().time();
    FPSWeaponEquipment* gun = HeldFirearm();
    // No firearm in the hands, no aim or no agent: nothing to fire.
    if (!gun || !Pointer || !navAgent_) {
        isShooting = false;
        return;
    }
    if (now < targetSpottedTime + ReactionTime) return;
    if (now > attackTemp + AttackDelay) {
        // The burst runs its length from when the pause after the last one allows firing,
        // so a pause longer than a burst still leaves shots in it.
        const double from = std::max(timeSprayTmp, attackTemp + AttackDelay);
        if (now >= from + sprayTime) {
            attackTemp = now;
            isShooting = false;
        } else {
            gun->Trigger();
        }
        gun->OnTriggerRelease();
    }
}

GameObject* AICharacterShooterNav::findTarget() {
    AIManager* ai = Korvo::aiManager().Get();
    if (!ai) return nullptr;
    const Vector3 own = transform().position();
    const Transform* self = &transform().root();
    // Nearest first, and a sight ray only for the few nearest in range: the first one seen
    // is the target, as before, at a handful of rays instead of one per character.
    std::vector<std::pair<float, GameObject*>> near;
    // Just down from the plane and not yet shot at, it loots first: only the nearest are fought.
    const bool looting = landed_ && !provoked_ && world().time() < landedAt_ + LandingLootTime;
    // What lies behind goes unnoticed unless it is close by (heard rather than seen).
    Vector3 facing = transform().forward();
    facing.y = 0;
    facing = Math::SqrMagnitude(facing) > 1e-6f ? Math::Normalized(facing) : Math::Forward;
    const float halfView = std::cos(std::clamp(FieldOfView, 0.0f, 360.0f) * 0.5f * Math::Deg2Rad);
    for (const std::string& tag : TargetTag) {
        TargetCollector* list = ai->FindTargetTag(tag);
        if (!list) continue;
        for (const Ref<GameObject>& entry : list->Targets) {
            GameObject* o = entry.Get();
            if (!o || &o->transform().root() == self) continue;
            const float e = Math::Distance(o->transform().position(), own);
            if (!(e <= DistanceMoveTo || e <= currentDistanceWeapon)) continue;
            if (looting && e > kLootingRange) continue;
            if (FieldOfView < 360.0f && e > kHearRange) {
                const Vector3 to = o->transform().position() - own;
                const float flat = Flat(to);
                if (flat > 1e-3f && (to.x * facing.x + to.z * facing.z) / flat < halfView) continue;
            }
            if (!IsTargetable(*o)) continue;
            near.emplace_back(e, o);
        }
    }
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (RushMode) return near.empty() ? nullptr : near.front().second;
    int rays = 0;
    for (const auto& [e, o] : near) {
        if (rays++ >= kSightRaysPerLook) break;
        if (Pointer && canSeeTarget(Pointer->transform().position(), *o)) return o;
    }
    return nullptr;
}

bool AICharacterShooterNav::canSeeTarget(const Vector3& pointer, GameObject& target) {
    const Vector3 aim = target.transform().position() + Math::Up * (static_cast<float>(Random::Range(0, 100)) / 100.0f + 0.3f);
    const Vector3 d = aim - pointer;
    const float length = Math::Magnitude(d);
    if (!(length > 0.01f)) return false;
    RaycastHit hit;
    if (!Physics::Raycast(pointer, d / length, hit, length + 1.0f)) return false;
    if (!hit.collider) return false;
    const Transform* root = &hit.collider->transform().root();
    return root != &transform().root() && root == &target.transform().root();
}

Vector3 AICharacterShooterNav::getRandomGo() {
    Vector3 result = positionTemp + Vector3(Random::Range(-PatrolRange, PatrolRange), 0, Random::Range(-PatrolRange, PatrolRange));
    auto* rules = dynamic_cast<BattleRoyaleGamePlay*>(Korvo::NetworkGameplay().Get());
    // Around home while home lies well inside the safe circle: a player keeps to the houses it
    // landed by until the zone moves it on. Otherwise a new home inside the circle.
    if (rules && rules->IsBattleStart.Get() && rules->Radius.Get() > 0 && !InsideSafeCircle(positionTemp, PatrolRange + 5.0f)) {
        // Somewhere inside the current safe circle, a little in from its edge.
        // Over land: a circle reaching out to sea is searched again, then its centre taken.
        const float r = std::max(1.0f, rules->Radius.Get() * 0.85f);
        const Vector3 centre = rules->CentreArea.Get();
        Vector3 p = centre;
        for (int attempt = 0; attempt < kGoalTries; ++attempt) {
            const float angle = Random::Range(0.0f, 6.2831853f), along = std::sqrt(Random::Value()) * r;
            p = attempt + 1 < kGoalTries ? centre + Vector3(std::cos(angle) * along, 0, std::sin(angle) * along) : centre;
            RaycastHit hit;
            if (!Physics::Raycast(p + Math::Up * 100.0f, -Math::Up, hit)) continue;  // off the map
            p = hit.point;
            if (p.y >= kSeaLevel) break;
        }
        result = p;
        positionTemp = p;
    }
    positionMoveTmp = result;
    return result;
}

void AICharacterShooterNav::SetDestination(const Vector3& position) {
    if (NavMeshAgent* agent = navAgent_.Get()) agent->SetDestination(position);
}

KORVO_COMPONENT(AICharacterShooterNav, Field("TargetTag", &AICharacterShooterNav::TargetTag),
                Field("LockTarget", &AICharacterShooterNav::LockTarget),
                Field("AIUpdateRate", &AICharacterShooterNav::AIUpdateRate),
                Field("Accuracy", &AICharacterShooterNav::Accuracy), Field("CombatTime", &AICharacterShooterNav::CombatTime),
                Field("IdleTime", &AICharacterShooterNav::IdleTime),
                Field("DistanceAttack", &AICharacterShooterNav::DistanceAttack),
                Field("DistanceKill", &AICharacterShooterNav::DistanceKill),
                Field("DistanceMoveTo", &AICharacterShooterNav::DistanceMoveTo),
                Field("TurnSpeed", &AICharacterShooterNav::TurnSpeed), Field("Fighting", &AICharacterShooterNav::Fighting),
                Field("RushMode", &AICharacterShooterNav::RushMode),
                Field("PatrolRange", &AICharacterShooterNav::PatrolRange),
                Field("AttackDelay", &AICharacterShooterNav::AttackDelay),
                Field("SprayTimeMin", &AICharacterShooterNav::SprayTimeMin),
                Field("SprayTimeMax", &AICharacterShooterNav::SprayTimeMax),
                Field("TimeLoseTarget", &AICharacterShooterNav::TimeLoseTarget),
                Field("IdleSoundDelay", &AICharacterShooterNav::IdleSoundDelay),
                Field("ReactionTime", &AICharacterShooterNav::ReactionTime),
                Field("EngageRangeFactor", &AICharacterShooterNav::EngageRangeFactor),
                Field("FieldOfView", &AICharacterShooterNav::FieldOfView),
                Field("LandingLootTime", &AICharacterShooterNav::LandingLootTime),
                Field("AimErrorPerMetre", &AICharacterShooterNav::AimErrorPerMetre),
                Field("AimErrorMoving", &AICharacterShooterNav::AimErrorMoving),
                Field("LootRange", &AICharacterShooterNav::LootRange), Field("LootTag", &AICharacterShooterNav::LootTag),
                Field("CoverChance", &AICharacterShooterNav::CoverChance),
                Field("CoverRange", &AICharacterShooterNav::CoverRange), Field("CoverTime", &AICharacterShooterNav::CoverTime))
