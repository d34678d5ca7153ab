#pragma once
// An armed bot: roams over the navigation mesh, spots targets by line of sight, and fires
// bursts from the gun in its hands. It thinks on the server only, AIUpdateRate times a
// second (bots spread over frames), and drives its character like a player's controls
// would: the motor walks along the agent's desired velocity, the body turns toward the
// target, the aiming point (the inventory's Pointer) turns toward a point near the target,
// and the trigger of the item in the hands is pulled.
//
// Moods (aiState): 0 stand and fire; 1 fire while walking to the last roaming point (or
// close in on an unseen target); 2 hold fire and walk; 3 carry on. A target is given up when
// it dies, leaves pursuit range, or stays out of sight for TimeLoseTarget.
//
// Playing like a player rather than a turret:
//   - it looks for targets among the nearest few characters in range and in its FieldOfView
//     (or within kHearRange; one sight ray each), and
//     a target is first shot at ReactionTime after it was spotted; a burst ends with its target;
//   - the aim point scatters by (1 - Accuracy) metres, plus AimErrorPerMetre per metre of
//     range, plus AimErrorMoving while the bot walks;
//   - the firing range is the held weapon's own (PrimaryWeaponDistance), at most DistanceAttack;
//   - bursts last SprayTimeMin to SprayTimeMax with AttackDelay between them;
//   - players seated (a character whose motor is off), in free fall or still coming down
//     from the plane under the parachute are never targets;
//   - in a battle royale roaming goals lie inside the safe circle, and a bot outside it walks
//     (sprinting) to a point inside whatever its mood;
//   - until it holds a firearm it loots: it walks to the nearest item on the ground within
//     LootRange and takes it, and holds the first firearm it carries;
//   - aboard the drop plane it claims a landing point within glide reach of the flight (the
//     AI manager's LandingClaims: loot first, away from the others' claims), jumps when the
//     plane passes abeam of it, and steers its fall and its parachute there through the
//     character's own movement input, opening the parachute early when the point is far; no
//     looting or shooting until it has landed. The landing point becomes its home point;
//   - for LandingLootTime after the landing it loots around its own landing point (not what
//     lies nearer another bot's), and fights only characters within kLootingRange or once it
//     has been hit;
//   - roaming legs stay around the home point while it lies inside the safe circle; once the
//     circle leaves it out, the bot moves home to a point inside;
//   - unarmed and hit it always runs: to cover, else away from the attacker;
//   - walking somewhere without getting anywhere for a while (caught on a door jamb, a roof
//     or a rock), it steps aside, and next time jumps and walks the most open way toward
//     its goal for a moment;
//   - hit (or reloading), a bot takes cover with CoverChance: it looks for the nearest point
//     of the mesh within CoverRange that the attacker cannot see (rays from the attacker's
//     eye against the world, past no character), walks there holding fire, waits CoverTime
//     there, and then goes back to fighting the attacker. The attacker is the character
//     that lies back along the hit's direction; a bot outside the safe circle keeps running.
// Without a firearm in its hands, a Pointer or an agent it never fires; a bot missing its
// Pointer or agent logs this once and switches itself off.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class Airplane;
class CharacterSkyDriving;
class CharacterSystem;
class CharacterInventory;
class FPSWeaponEquipment;
class NavMeshAgent;

class AICharacterShooterNav : public Component {
public:
    static constexpr float kMinUpdateRate = 1.0f;   // thinks per second, at least
    static constexpr float kMaxUpdateRate = 30.0f;
    static constexpr float kMaxCoverRange = 40.0f;  // metres
    static constexpr int kSightRaysPerLook = 4;       // nearest characters in range looked at
    static constexpr double kLootSearchInterval = 1.0;  // s between searches of the ground
    static constexpr float kHearRange = 12.0f;  // metres: noticed whatever the facing
    static constexpr float kLootingRange = 20.0f;  // metres: fought while looting after the landing
    static constexpr float kMeleeReach = 5.0f;     // metres: a weapon reaching no further is no firearm

    // ---- Fields (template-settable) ----
    std::vector<std::string> TargetTag{"Player"};
    bool LockTarget = true;
    float AIUpdateRate = 8.0f;
    float Accuracy = 0.5f;
    float CombatTime = 10.0f;
    float IdleTime = 30.0f;
    float DistanceAttack = 300.0f;
    float DistanceKill = 10.0f;
    float DistanceMoveTo = 20.0f;
    float TurnSpeed = 10.0f;
    bool Fighting = true;
    bool RushMode = false;
    float PatrolRange = 10.0f;
    float AttackDelay = 0.5f;
    float SprayTimeMin = 1.0f;
    float SprayTimeMax = 10.0f;
    float TimeLoseTarget = 10.0f;
    float IdleSoundDelay = 10.0f;
    float ReactionTime = 0.4f;
    float EngageRangeFactor = 1.0f;  // fires within this part of the held weapon's range
    float FieldOfView = 360.0f;      // degrees around its facing in which it spots targets
    float LandingLootTime = 0.0f;    // s after the landing spent looting: only near targets
    float AimErrorPerMetre = 0.01f;
    float AimErrorMoving = 0.5f;
    float LootRange = 60.0f;
    std::string LootTag = "Item";
    float CoverChance = 0.5f;  // 0 to 1: how often a hit sends the bot into cover
    float CoverRange = 15.0f;  // metres around the bot searched for cover; 0: never
    float CoverTime = 3.0f;    // seconds waited in cover before fighting again

    // ---- Working state ----
    Ref<GameObject> ObjectTarget;
    Vector3 PositionTarget{0};
    Vector3 PositionMove{0};
    Vector3 positionTemp{0};
    float aiTime = 0.0f;
    int aiState = 0;
    double attackTemp = 0.0;
    double soundTime = 0.0;
    float soundTimeDuration = 0.0f;
    Vector3 targetDirection{0};
    double timeTmp = 0.0;
    Ref<GameObject> Pointer;
    float sprayTime = 0.0f;
    bool isShooting = false;
    double timeSprayTmp = 0.0;
    float currentDistanceWeapon = 0.0f;
    double timeTmpLoseTarget = 0.0;
    Vector3 positionMoveTmp{0};
    double targetSpottedTime = 0.0;  // when the current target was taken

    void Attack();
    void attacking();
    GameObject* findTarget();
    bool canSeeTarget(const Vector3& pointer, GameObject& target);
    Vector3 getRandomGo();
    void SetDestination(const Vector3& position);
    // A character that may be shot at: alive, not seated, not falling through the air, not
    // on its way down from the plane.
    static bool IsTargetable(GameObject& object);
    // A gun, not a knife or an axe: it reaches further than kMeleeReach.
    static bool IsFirearm(const FPSWeaponEquipment& weapon);
    // Taking cover: where to, and from whom (none once the bot fights again).
    bool InCover() const { return takingCover_; }
    const Vector3& CoverPoint() const { return coverPoint_; }
    GameObject* Threat() const { return threat_.Get(); }
    // The landing point claimed aboard the plane, when there was one.
    bool HasLandingClaim() const { return hasClaim_; }
    const Vector3& LandingPoint() const { return claimSpot_; }

    CharacterSystem* character() const;

protected:
    void Start() override;
    void Update() override;

private:
    bool ServerThinks();
    // Seated in a vehicle or falling from the plane (the jump is decided here).
    bool RidingOrFalling(double now);
    void ClaimLanding(const Airplane& plane);
    void SteerFall(CharacterSkyDriving& sky);
    bool FindEscape(const Vector3& from, Vector3& spot) const;
    bool Unstick(double now);
    void Think(double now);
    void Loot(double now);
    bool InsideSafeCircle(const Vector3& p, float margin) const;
    void Turn(float dt);
    FPSWeaponEquipment* HeldFirearm() const;
    void AimAt(const Vector3& point);
    // Cover: starts or keeps it; true while the bot is busy with it this think.
    bool Cover(double now, bool outside);
    GameObject* Attacker(const Vector3& hitDirection) const;
    bool FindCover(const Vector3& eye, Vector3& spot) const;
    bool HiddenFrom(const Vector3& eye, const Vector3& feet) const;

    Ref<Component> character_;
    Ref<NavMeshAgent> navAgent_;
    Ref<Component> inventory_;
    Ref<GameObject> lootTarget_;
    double lootTry_ = 0.0;
    double lootSearch_ = -1e9;
    int lootTries_ = 0;
    double lootSince_ = 0.0;                // when the current item was chosen
    std::vector<Ref<GameObject>> lootSkip_;  // items given up as out of reach
    bool started_ = false;
    double jumpAt_ = -1.0;  // when a bot aboard the plane jumps; < 0: not seated there
    bool hasClaim_ = false;
    bool landed_ = false;   // down from the plane and at home there
    double landedAt_ = 0.0;
    bool provoked_ = false;  // has been hit since it landed
    Vector3 claimSpot_{0};
    Vector3 flightStart_{0};
    Vector3 flightDirection_{0};
    float jumpAlong_ = 0.0f;  // the plane's way from flightStart_ at the jump
    Vector3 stuckFrom_{0};
    double stuckCheck_ = 0.0;
    double unstickUntil_ = -1.0;
    double unstickFrom_ = -1.0;
    bool unstickJump_ = false;
    int stuckCount_ = 0;
    Vector3 unstickDirection_{0};
    std::uint8_t lastHP_ = 0;
    double hurtAt_ = -1e9;  // the last hit not yet answered
    bool takingCover_ = false;
    Vector3 coverPoint_{0};
    double coverUntil_ = 0.0;   // leaves cover then (the wait counts from arrival)
    double coverGiveUp_ = 0.0;  // not there by then: the way is blocked, fight on
    bool coverReached_ = false;
    double coverLook_ = -1e9;   // last search, successful or not
    Ref<GameObject> threat_;
};
