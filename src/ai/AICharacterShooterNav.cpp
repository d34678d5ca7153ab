#include "ai/AICharacterShooterNav.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/AIManager.h"
#include "ai/AIWeapon.h"
#include "characters/CharacterSystem.h"
#include "characters/DamageManager.h"
#include "control/CharacterMotor.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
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
    return inv ? dynamic_cast<FPSWeaponEquipment*>(inv->FPSEquipment.Get()) : nullptr;
}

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
    currentDistanceWeapon = std::min(c->PrimaryWeaponDistance, DistanceAttack);
    if (now > timeTmp + 1.0 / AIUpdateRate) {
        timeTmp = now;
        Think(now);
    }
    attacking();
    Turn(world().deltaTime());
    NavMeshAgent* agent = navAgent_.Get();
    agent->SetSpeed(c->GetCurrentMoveSpeed());
    // Walk along the agent's path, the way a stick would push the body.
    const Vector3 v = agent->desiredVelocity();
    const float speed = Flat(v);
    c->Move(speed > 0.05f ? Vector3(v.x, 0, v.z) / std::max(speed, agent->speed) : Vector3(0));
}

bool AICharacterShooterNav::RidingOrFalling(double now) {
    const auto* driver = GetComponent<CharacterDriver>();
    auto* sky = GetComponent<CharacterSkyDriving>();
    const Vehicle* vehicle = driver ? driver->CurrentVehicle.Get() : nullptr;
    if (!vehicle) {
        jumpAt_ = -1.0;
        return sky && sky->isJumpped && !sky->isGrounded;
    }
    // Aboard the plane: out at a point of the flight of its own, before the plane throws
    // everybody out, so the bots land spread along its path; not over its first or last
    // stretch, which may lie over the sea.
    if (const auto* plane = dynamic_cast<const Airplane*>(vehicle); plane && sky && vehicle->NeedParachute) {
        const float flight = plane->Speed > 0.0f ? plane->EjectDistance / plane->Speed : 0.0f;
        if (jumpAt_ < 0.0) jumpAt_ = now + Random::Range(0.25f, 0.85f) * flight;
        if (now >= jumpAt_) sky->CmdJumpOutThePlane();
    }
    return true;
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
    const bool hurt = hp < lastHP_;
    lastHP_ = hp;
    FPSWeaponEquipment* gun = HeldFirearm();
    const bool reloading = gun && gun->reloading;
    if (!takingCover_ && !outside && (hurt || reloading) && CoverRange > 0 && now >= coverLook_ + kCoverLookInterval) {
        GameObject* attacker = hurt ? Attacker(c->directionHit) : ObjectTarget.Get();
        if (attacker && (reloading || Random::Value() < CoverChance)) {
            coverLook_ = now;
            Vector3 spot;
            if (FindCover(attacker->transform().position() + Math::Up * kEyeHeight, spot)) {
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
    if (!takingCover_) return false;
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

void AICharacterShooterNav::Loot(double now) {
    CharacterSystem* c = character();
    auto* inv = static_cast<CharacterInventory*>(inventory_.Get());
    if (!inv) return;
    // Hold the first firearm carried; a bot with a gun fights, as a player would.
    for (const ItemEntry& entry : inv->Items)
        if (entry && entry->Item && !entry->InUse && !entry->Item->ItemFPS.empty() &&
            dynamic_cast<FPSWeaponEquipment*>(entry->Item->FPSPrototype.Get())) {
            inv->ToggleUseEquipped(entry);
            lootTarget_.Reset();
            Fighting = true;
            return;
        }
    const Vector3 own = transform().position();
    GameObject* item = lootTarget_.Get();
    if (!item || item->IsBeingDestroyed() || lootTries_ > 8) {
        lootTarget_.Reset();
        lootTries_ = 0;
        // Nothing near at the last look: the ground is searched again a second later.
        if (now < lootSearch_ + kLootSearchInterval) return;
        lootSearch_ = now;
        AIManager* ai = Korvo::aiManager().Get();
        TargetCollector* items = ai ? ai->FindTargetTag(LootTag) : nullptr;
        if (!items) return;
        float best = LootRange;
        for (const Ref<GameObject>& entry : items->Targets) {
            GameObject* o = entry.Get();
            if (!o || o->IsBeingDestroyed() || !o->GetComponent<ItemData>() || o->transform().parent()) continue;
            const float e = Math::Distance(o->transform().position(), own);
            if (e < best) {
                best = e;
                lootTarget_.Reset(o);
            }
        }
        item = lootTarget_.Get();
        if (!item) return;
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
        if (now >= timeSprayTmp + sprayTime) {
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
    for (const std::string& tag : TargetTag) {
        TargetCollector* list = ai->FindTargetTag(tag);
        if (!list) continue;
        for (const Ref<GameObject>& entry : list->Targets) {
            GameObject* o = entry.Get();
            if (!o || &o->transform().root() == self) continue;
            const float e = Math::Distance(o->transform().position(), own);
            if (!(e <= DistanceMoveTo || e <= currentDistanceWeapon) || !IsTargetable(*o)) continue;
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
    if (rules && rules->IsBattleStart.Get() && rules->Radius.Get() > 0) {
        // Somewhere inside the current safe circle, a little in from its edge.
        const float r = std::max(1.0f, rules->Radius.Get() * 0.85f);
        const float angle = Random::Range(0.0f, 6.2831853f), along = std::sqrt(Random::Value()) * r;
        Vector3 p = rules->CentreArea.Get() + Vector3(std::cos(angle) * along, 0, std::sin(angle) * along);
        RaycastHit hit;
        if (Physics::Raycast(p + Math::Up * 100.0f, -Math::Up, hit)) p = hit.point;
        result = p;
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
                Field("AimErrorPerMetre", &AICharacterShooterNav::AimErrorPerMetre),
                Field("AimErrorMoving", &AICharacterShooterNav::AimErrorMoving),
                Field("LootRange", &AICharacterShooterNav::LootRange), Field("LootTag", &AICharacterShooterNav::LootTag),
                Field("CoverChance", &AICharacterShooterNav::CoverChance),
                Field("CoverRange", &AICharacterShooterNav::CoverRange), Field("CoverTime", &AICharacterShooterNav::CoverTime))
