/*
 * Runs a networked character: movement, attacks, pickups, saves, placing and throwing, chat and
 * sounds. Requests go from the owner to the server as Cmd methods that check them, and results
 * come back as Rpc broadcasts or as Target calls to one connection; on the server several entry
 * points skip the network. CharacterUpdate works in a fixed order, with positionSync and
 * rotationYSync linking the machine that reports a pose to those that replay it. The server judges
 * commands by its own copies of health, inventory and pose. Awake must have filled the component
 * references first.
 */
#include "characters/CharacterSystem.h"

#include <algorithm>
#include <cmath>

#include "characters/AttackScope.h"
#include "characters/CharacterRequests.h"
#include "characters/DamageBase.h"
#include "characters/FPSRayActive.h"
#include "control/CharacterMotor.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSItemThrow.h"
#include "items/FPSWeaponEquipment.h"
#include "items/InventoryText.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayersManager.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Utf8.h"

Component* CharacterSystem::FindComponentByTypeName(const GameObject& object, const char* typeName) {
    return object.GetComponentByTypeName(typeName);
}

// Calls a named message on one component instead of on its whole object. The result is true only
// when a handler was found and run; a null component, one without a type or one without that
// message gives false.
bool CharacterSystem::InvokeHandler(Component* component, const char* message, const MessageArg& arg) {
    if (!component || !component->Type()) return false;
    const MessageDesc* handler = component->Type()->FindMessage(message);
    if (!handler) return false;
    handler->invoke(*component, arg);
    return true;
}

// Turns player control on or off as a unit. A component the character lacks is skipped, so the
// method also suits characters without a motor, capsule or driver. NoVehicle goes to the driver
// for both values of enable.
void CharacterSystem::SwitchCharacterComponents(bool enable) {
    for (const char* type : {"PlayerView", "FPSController"})
        if (Component* c = gameObject().GetComponentByTypeName(type)) c->SetEnabled(enable);
    if (CharacterMotor* motor = Motor.Get()) {
        motor->SetEnabled(enable);
        motor->Reset();
    }
    if (CharacterController* capsule = controller.Get()) capsule->SetEnabled(enable);
    if (Component* sync = gameObject().GetComponentByTypeName("NetworkTransform")) sync->SetEnabled(enable);
    if (Component* driver = gameObject().GetComponentByTypeName("CharacterDriver")) InvokeHandler(driver, "NoVehicle");
}

namespace {

// Heading about the vertical axis, degrees.
float HeadingOf(const Transform& t) { return t.eulerAngles().y; }

bool Finite(float v) { return std::isfinite(v); }

// A server with no client of its own shows nothing: no smoothing, animation, sound or effect.
bool OnDedicatedServer(const NetworkIdentity* id) { return id && id->isServer && !id->isClient; }

// A dedicated server's copy of a remote character stands where its owner last reported (the
// pose hit detection needs), turned to the reported heading; it is moved only when a report
// changes it, so still characters cost the physics nothing.
void StandAtReport(CharacterSystem& c) {
    Transform& t = c.transform();
    // A parented character keeps its place relative to the parent, so only its heading is set from
    // the report.
    if (!t.parent() && t.position() != c.positionSync.Get()) t.SetPosition(c.positionSync.Get());
    const Quaternion heading = Math::Euler(0.0f, c.rotationYSync.Get(), 0.0f);
    // The absolute value is needed because q and -q are the same rotation. A dot product under
    // 0.999999 means more than about 0.16 degrees of turn.
    if (std::abs(glm::dot(t.rotation(), heading)) < 0.999999f) t.SetRotation(heading);
}

const char* const kChatPrefix = "<color=yellow>";
const char* const kChatSeparator = " : </color>";
// Must stay the length of kChatSeparator: CmdSendMessage uses it to tell whether a line ends right
// after the separator.
const std::size_t kChatSuffixLength = std::char_traits<char>::length(" : </color>");

}  // namespace

// ============================================================================
// Lifecycle and per-frame step
// ============================================================================

void CharacterSystem::Awake() {
    DamageManager::Awake();
    Motor.Reset(GetComponent<CharacterMotor>());
    controller.Reset(GetComponent<CharacterController>());
    animator.Reset(GetComponent<Animator>());
    // Root motion is off because the motor or the reported positions move the character; animation
    // moving it as well would compete with them.
    if (Animator* a = animator.Get()) a->applyRootMotion = false;
    rayActive.Reset(GetComponent<FPSRayActive>());
    inventory.Reset(gameObject().GetComponentByTypeName("CharacterInventory"));
    Audiosource.Reset(GetComponent<AudioSource>());
    spdMovAtkMult = 1.0f;
    const Vector3 p = transform().position();
    // The copies of the pose start equal, so DetectNewReport finds nothing new until a report
    // changes them, and the first measured velocity does not include a jump from the world origin.
    positionSync = p;
    rotationYSync = HeadingOf(transform());
    positionLate = positionLastTrip = positionSyncTmp = p;
    rotationYSyncTmp = rotationYSync.Get();
    previousPosition = p;
}

void CharacterSystem::Update() { CharacterUpdate(); }

// The order matters: the sending rate and the motor's isEnabled are set before the send tick and
// UpdateVelocity read them, and DetectNewReport must run before InterpolateRemote so that a new
// report is replayed from the frame it arrives.
void CharacterSystem::CharacterUpdate() {
    const double now = world().time();
    // 1-4: the report rate of this frame.
    currentSendingRate = SendRate;
    GameManager* game = Korvo::gameManager().Get();
    IsMine = game && game->UserID == UserID.Get() && NetID.Get() != -1;
    // The search through the tagged players runs about once a second; between searches isSeeAround
    // keeps the last answer, so the change to FarSendRate can come about a second late.
    if (now > updateTimeTmp + 1.0) {
        isSeeAround = IsPlayerAround();
        updateTimeTmp = now;
    }
    if (!isSeeAround) currentSendingRate = FarSendRate;

    // 5: the motor moves the character only where this machine drives it.
    CharacterMotor* motor = Motor.Get();
    if (motor) {
        motor->MovementIndex = MovementIndex.Get();
        motor->isEnabled = IsMine || isServerControl || IsLocalControl();
    }

    // 6: a new report.
    DetectNewReport();

    // 7: the send tick.
    const float rate = currentSendingRate > 0.0f && Finite(currentSendingRate) ? currentSendingRate : FarSendRate;
    // A rate of 10 lets a report out once more than 0.1 s has passed. A rate that was zero,
    // negative or not finite has already been replaced by FarSendRate.
    if (rate > 0.0f && now > timeTmpsending + 1.0 / rate) {
        // A dead character reports nothing, yet the tick is still used up. A server character with
        // NetID -1 has no owner to report for it, so the server calls the command's body directly
        // to write the sync values.
        if (IsAlive && HP.Get() > 0) {
            // A broken pose is not reported: quantized, it would read as a real place.
            if (IsLocalControl() && Math::IsFinite(transform().position()) && Finite(HeadingOf(transform())))
                Send(&CharacterSystem::CmdUpdateTransform, transform().position(), HeadingOf(transform()));
            else if (isServer() && NetID.Get() == -1) CmdUpdateTransform(transform().position(), HeadingOf(transform()));
        }
        timeTmpsending = now;
    }

    // 8: remote copies follow the reports.
    const bool local = IsLocalControl();
    const bool dedicated = OnDedicatedServer(identity());
    // Two cases follow the reports: a player's character on each machine that does not control it,
    // and a NetID -1 character on each machine that is not a server. The server's own copy of a
    // bot is left alone, since it is the source of the reports.
    if ((!local && NetID.Get() != -1) || (!isServer() && NetID.Get() == -1)) {
        if (dedicated) StandAtReport(*this);
        else InterpolateRemote();
    }

    // 9-10: velocity and the move animation (nobody watches a dedicated server's).
    UpdateVelocity();
    if (!dedicated) MoveAnimation();

    // 11: the damage model's step.
    DamageManager::Update();
}

// On a server the connection decides: the character must belong to the host's own local client, so
// a dedicated server controls none this way. On a client, authority decides. Without an identity
// the answer is false.
bool CharacterSystem::IsLocalControl() const {
    NetworkIdentity* id = identity();
    if (!id) return false;
    if (id->isServer) return id->isClient && id->connectionToClient == static_cast<std::int64_t>(kLocalConnectionId);
    return id->hasAuthority;
}

Vector3 CharacterSystem::EyePoint() const { return transform().position() + DamageOffset; }

bool CharacterSystem::IsPlayerAround() const {
    // The players of the scene, as the AI manager's player list holds them: every live object
    // tagged "Player" other than this character's root.
    const Transform& self = transform().root();
    const Vector3 p = transform().position();
    for (GameObject* player : world().FindGameObjectsWithTag("Player")) {
        if (!player || player->IsBeingDestroyed() || &player->transform() == &self) continue;
        if (Math::Distance(player->transform().position(), p) <= kPlayerAroundDistance) return true;
    }
    return false;
}

void CharacterSystem::DetectNewReport() {
    // Compares with the last values seen, so a report that repeats the same pose is not noticed;
    // latencyTime is therefore the time between changes, not between packets.
    if (rotationYSync.Get() == rotationYSyncTmp && positionSync.Get() == positionSyncTmp) return;
    const double now = world().time();
    // Taken before positionLastTrip is overwritten below: the replay starts at the previous report
    // and ends at the new one. Reports 0.1 s apart give a latencyTime of 0.1; one after 10 s of
    // silence gives 2.1.
    positionLate = positionLastTrip;
    latencyTime = std::min(now - timeLastTrip, 2.1);  // capped: after a long silence the replay still catches up
    timeLastTrip = now;
    positionLastTrip = positionSync.Get();
    positionInterpolate = transform().position();
    rotationInterpolate = transform().rotation();
    positionSyncTmp = positionSync.Get();
    rotationYSyncTmp = rotationYSync.Get();
}

// Replays the stretch between the last two reports over the time that lay between them, so a
// remote copy runs about one report behind. With latencyTime 0.2, a frame 0.05 s after the report
// uses tc 0.25, a quarter of the way.
void CharacterSystem::InterpolateRemote() {
    double t = 1.0;
    if (latencyTime > 0.0) t = (world().time() - timeLastTrip) / latencyTime;
    if (!std::isfinite(t)) t = 1.0;
    const float tc = Math::Clamp01(static_cast<float>(t));
    if (!transform().parent()) {
        positionInterpolate = Math::Lerp(positionLate, positionSync.Get(), tc);
        // Moves 60 percent of the way to the replayed point each frame, which softens jumps: an
        // error of 1 m towards a resting point shrinks to 0.4 m and then 0.16 m.
        transform().SetPosition(Math::Lerp(transform().position(), positionInterpolate, 0.6f));
    }
    Vector3 angles = transform().eulerAngles();
    // Just the heading comes from the report; tilt about the other two axes stays as it is here.
    angles.y = rotationYSync.Get();
    rotationInterpolate = Math::Slerp(transform().rotation(), Math::Euler(angles), tc);
    if (Math::IsFinite(rotationInterpolate)) transform().SetRotation(rotationInterpolate);
}

void CharacterSystem::UpdateVelocity() {
    CharacterMotor* motor = Motor.Get();
    // A motor that drives the character supplies its velocity, vertical part included. Elsewhere
    // it has to be measured from the change of position, without the vertical part.
    if (motor && motor->isEnabled) {
        MoveVelocity = motor->movement.velocity;
        return;
    }
    const float dt = world().deltaTime();
    if (dt <= 0.0f) return;  // no time passed: no velocity to measure
    const Vector3 p = transform().position();
    const Vector3 v = (p - previousPosition) / dt;
    previousPosition = p;
    // At 1/60 s the factor is 0.5, so a sudden change of speed is taken up over several frames,
    // which evens out the uneven steps of the replay.
    MoveVelocity = Math::Lerp(MoveVelocity, Vector3(v.x, 0.0f, v.z), dt * 30.0f);  // Lerp clamps the factor to 1
}

void CharacterSystem::MoveAnimation() {
    // A parented character is carried, so its own velocity is set to zero and the move animation
    // gets zeros whatever its parent does.
    if (transform().parent()) {
        MoveVelocity = Vector3(0);
        PlayMoveAnimation(0.0f, 0.0f);
        return;
    }
    if (CharacterMotor* motor = Motor.Get(); motor && !motor->grounded) return;
    const float f = Math::Dot(MoveVelocity, transform().forward());
    const float r = Math::Dot(MoveVelocity, transform().right());
    float d = f;
    // Sets the sign of the forward value: a pure sidestep at 3 m/s has f 0, so d is 1 and the
    // value is 3, while backing at 2 m/s gives -2.
    if (f > -1.0f && f < 1.0f) d = 1.0f;
    else if (f <= -1.0f) d = -1.0f;
    sidevel = Math::Lerp(sidevel, r, world().deltaTime() * 20.0f);
    PlayMoveAnimation(d * Math::Magnitude(MoveVelocity), sidevel);
}

// ============================================================================
// Movement
// ============================================================================

void CharacterSystem::MoveTo(Vector3 dir) { Move(dir * GetCurrentMoveSpeed() * spdMovAtkMult); }

// An input that is not finite, or one for a disabled motor, is dropped and the motor keeps the
// direction it had.
void CharacterSystem::Move(Vector3 v) {
    CharacterMotor* motor = Motor.Get();
    if (motor && motor->isActiveAndEnabled() && Math::IsFinite(v)) motor->inputMoveDirection = v;
}

void CharacterSystem::MoveToPosition(Vector3 position) {
    const float s = GetCurrentMoveSpeed();
    // Offsets under 1 m keep their length, and that length scales the speed: 0.25 m away on level
    // ground means a quarter of the move speed, so the character slows down as it nears the
    // target.
    Vector3 d = Math::ClampMagnitude(position - transform().position(), 1.0f);
    d.y = 0.0f;
    const float length = Math::Magnitude(d);
    Move(Math::Normalized(d) * s * length * spdMovAtkMult);
    if (length > 0.0f)
        transform().SetRotation(Math::Slerp(transform().rotation(), Math::LookRotation(d), world().deltaTime() * length));
}

// Not a plain getter: it puts an index past the presets back to 0 and stores the result in
// CurrentMoveSpeed and CurrentMoveSpeedMax. Those stored values are also what it starts from when
// the character has no presets at all.
float CharacterSystem::GetCurrentMoveSpeed() {
    if (MovementIndex.Get() >= MovementPreset.size()) MovementIndex = 0;
    float s = CurrentMoveSpeed;
    float m = CurrentMoveSpeedMax;
    if (MovementIndex.Get() < MovementPreset.size()) {
        s = MovementPreset[MovementIndex.Get()].MoveSpeed;
        m = MovementPreset[MovementIndex.Get()].MoveSpeedMax;
    }
    CurrentMoveSpeed = Sprint ? m : s;
    CurrentMoveSpeedMax = m;
    return CurrentMoveSpeed;
}

void CharacterSystem::Jump() {
    CharacterMotor* motor = Motor.Get();
    // A call while jumped is still set clears it instead of triggering again, so repeated calls on
    // the ground trigger the animation at every second call. The motor gets no input from here.
    if (motor && motor->groundNormal.y > 0.01f && !jumped) {
        if (Animator* a = animator.Get()) a->SetTrigger("Jump");
        jumped = true;
    } else {
        jumped = false;
    }
}

void CharacterSystem::Sit() {
    CharacterMotor* motor = Motor.Get();
    // Steps to the next body state; one past the last goes back to 0 in CmdChangeState. With three
    // presets, repeated calls from state 0 run 1, 2, 0.
    if (motor && motor->grounded) Sit(static_cast<std::uint8_t>(MovementIndex.Get() + 1));
}

void CharacterSystem::Sit(std::uint8_t state) {
    if (isServer()) CmdChangeState(state);
    else Send(&CharacterSystem::CmdChangeState, state);
}

void CharacterSystem::Reload() {
    if (!inventory) return;
    ReloadRequest request;
    // The receiver has to answer within this call, since Reloaded is read right after it; with no
    // receiver it stays false and no animation plays.
    world().SendMessage(gameObject(), "ReloadHeldItem", request);
    if (request.Reloaded)
        if (Animator* a = animator.Get()) a->SetTrigger("Reload");
}

void CharacterSystem::PlayAttackAnimation(bool, int) {}
void CharacterSystem::PlayMoveAnimation(float, float) {}

// One limiter serves CmdChangeState, CmdAttackAnimation and CmdattackTo together, so a burst of
// one uses up the allowance of the others. The log key holds the command and the net id, which
// gives one line per command and character.
bool CharacterSystem::AllowCosmetic(const char* command) {
    if (cosmeticLimit_.Allow(world().time())) return true;
    Log::ErrorOnce(std::string("cosmetic:") + command + std::to_string(netId()),
                   std::string(command) + " refused for " + Who() + ": sent too often");
    return false;
}

void CharacterSystem::CmdChangeState(std::uint8_t state) {
    if (!AllowCosmetic("CmdChangeState")) return;
    // The server keeps the synchronized state with the broadcast, also without a client of its own.
    MovementIndex = state < MovementPreset.size() ? state : 0;
    // Sends the state as requested; RpcChangeState makes the same change to 0 against the presets
    // of each receiving copy.
    Send(&CharacterSystem::RpcChangeState, state);
}

void CharacterSystem::RpcChangeState(std::uint8_t state) {
    MovementIndex = state;
    if (state >= MovementPreset.size()) MovementIndex = 0;
}

void CharacterSystem::CmdUpdateTransform(ReportedPosition position, ReportedHeading rotationY) {
    // Checked again on the server, since the owner's own check in CharacterUpdate may have run on
    // another machine. The accepted values are also seen by DetectNewReport, which sets the
    // timeLastTrip that ShotOriginAcceptable measures from.
    if (!Math::IsFinite(position) || !Finite(rotationY)) {
        Log::ErrorOnce("transform:" + std::to_string(netId()), "CmdUpdateTransform refused for " + Who() + ": non-finite values");
        return;
    }
    positionSync = position;
    rotationYSync = rotationY;
}

// ============================================================================
// Attacks
// ============================================================================

void CharacterSystem::AttackAnimation(int attacktype) {
    AttackType = attacktype;
    AttackAnimation();
}

void CharacterSystem::AttackAnimation() {
    // Cut to one byte for the network, so AttackType has to stay within 0 to 255; 256 would arrive
    // as 0.
    if (isServer()) CmdAttackAnimation(static_cast<std::uint8_t>(AttackType));
    else Send(&CharacterSystem::CmdAttackAnimation, static_cast<std::uint8_t>(AttackType));
}

void CharacterSystem::AttackTo(Vector3 direction, std::uint8_t attacktype) {
    if (isServer()) CmdattackTo(direction, attacktype);
    else Send(&CharacterSystem::CmdattackTo, direction, attacktype);
}

void CharacterSystem::CmdAttackAnimation(std::uint8_t attacktype) {
    if (!AllowCosmetic("CmdAttackAnimation")) return;
    if (!isClient()) RpcAttackAnimation(attacktype);  // the server's copy animates too (animals stop)
    Send(&CharacterSystem::RpcAttackAnimation, attacktype);
}

void CharacterSystem::RpcAttackAnimation(std::uint8_t attacktype) { PlayAttackAnimation(true, attacktype); }

void CharacterSystem::CmdattackTo(Vector3, std::uint8_t attacktype) {
    if (!AllowCosmetic("CmdattackTo")) return;
    PlayAttackAnimation(true, attacktype);
}

void CharacterSystem::DoDamage(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                               std::uint8_t damage, float distance, std::uint8_t penetrate, int id, std::uint8_t team) {
    // Casting is the server's job: there the call goes straight to ServerDoDamage, while a
    // client's call ends in CmddoDamage, which casts nothing.
    if (isServer()) ServerDoDamage(origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
    else Send(&CharacterSystem::CmddoDamage, origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::DoDamage() {
    DoDamage(EyePoint(), transform().forward(), 1, 0, 1, Damage, DamageLength, Penetrate, NetID.Get(), Team.Get());
}

void CharacterSystem::DoDamageByItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed) {
    if (isServer()) ServerDoDamageByItemIndex(origin, direction, itemid, seed);
    else Send(&CharacterSystem::CmddoDamagebyItemIndex, origin, direction, itemid, seed);
}

void CharacterSystem::DoOverlapDamage(Vector3 origin, Vector3 direction, std::uint8_t damage, float distance, float dot,
                                      int id, std::uint8_t team) {
    if (FPSRayActive* ray = rayActive.Get())
        if (ray->OverlapTest(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
    if (isServer()) ServerDoOverlapDamage(origin, direction, damage, distance, dot, id, team);
    else Send(&CharacterSystem::CmddoOverlapDamage, origin, direction, damage, distance, dot, id, team);
}

// Refusing does more than log: it has the inventory resync its owner, whose list may be ahead of
// the server's after a request that did not happen.
void CharacterSystem::Refuse(const char* command, const std::string& why) const {
    Log::Warning(std::string(command) + " refused for " + Who() + ": " + why);
    if (auto* items = dynamic_cast<CharacterInventory*>(inventory.Get())) items->ResyncOwner();
}

// Takes the nearer of two eye points, the one where this copy stands and the one at the latest
// report, because a replayed copy runs behind. A point 3 m from the first and 1 m from the second
// counts as 1 m away.
float CharacterSystem::DistanceFromEye(const Vector3& point) const {
    return std::min(Math::Distance(point, EyePoint()), Math::Distance(point, positionSync.Get() + DamageOffset));
}

bool CharacterSystem::ShotOriginAcceptable(const Vector3& origin, const Vector3& direction, const char* command) const {
    if (!IsAlive || HP.Get() == 0) {
        Refuse(command, "the character is dead");
        return false;
    }
    // Has to come before the distance test: a NaN distance is not greater than any limit, so the
    // origin would pass.
    if (!Math::IsFinite(origin) || !Math::IsFinite(direction)) {
        Refuse(command, "non-finite origin or direction");
        return false;
    }
    // The shooter may have moved since its last report: allow what it can run in that time, up
    // to a small cap.
    const double sinceReport = std::max(world().time() - timeLastTrip, 0.0);
    // A report 0.1 s old adds a tenth of kMaxRunSpeed to kShotReach, unless kShotLatencyReach is
    // smaller.
    const float allowed = kShotReach + std::min(kShotLatencyReach, kMaxRunSpeed * static_cast<float>(sinceReport));
    const float distance = DistanceFromEye(origin);
    if (distance > allowed) {
        Refuse(command, "the origin is " + std::to_string(distance) + " m from the character's eye point");
        return false;
    }
    return true;
}

void CharacterSystem::CmddoDamage(Vector3, Vector3, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, float,
                                  std::uint8_t, int, std::uint8_t) {
    // No client casts damage of its own: a player's shots go by item index and bites are the
    // server's animals' (both cast on the server through ServerDoDamage / ServerDoOverlapDamage).
    RefuseAttack("CmddoDamage", damageRefusalLog_);
}

void CharacterSystem::RefuseAttack(const char* command, CommandRateLimit& logLimit) {
    // One line for a burst: a client that floods the command does not flood the log.
    if (logLimit.Allow(world().time()))
        Log::Warning(std::string(command) + " refused for " + Who() + ": only the server casts this attack");
}

void CharacterSystem::ServerDoDamage(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread,
                                     std::uint8_t seed, std::uint8_t damage, float distance, std::uint8_t penetrate,
                                     int id, std::uint8_t team) {
    // A server without a client of its own does not run its broadcasts: it casts here.
    if (!isClient()) RpcdoDamage(origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
    // On a host this broadcast is what casts, so calling RpcdoDamage directly there as well would
    // cast the attack twice.
    Send(&CharacterSystem::RpcdoDamage, origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

// Checks a player's shot in steps: first the pose and direction, then that the item is a firearm
// in the hands, then the fire interval, and last the magazine. No round is taken until the rest
// has passed, so a shot refused earlier costs no ammunition.
void CharacterSystem::CmddoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed) {
    const char* command = "CmddoDamagebyItemIndex";
    if (!ShotOriginAcceptable(origin, direction, command)) return;
    if (std::abs(Math::Magnitude(direction) - 1.0f) > kDirectionTolerance) return Refuse(command, "the direction is not a unit vector");
    auto* items = dynamic_cast<CharacterInventory*>(inventory.Get());
    ItemManager* catalogue = Korvo::itemManager().Get();
    ItemData* item = catalogue ? catalogue->GetItem(itemid) : nullptr;
    auto* gun = item ? dynamic_cast<FPSWeaponEquipment*>(item->FPSPrototype.Get()) : nullptr;
    if (!gun) return Refuse(command, "item index " + std::to_string(itemid) + " is not a firearm");
    if (!items || items->HeldItemIndex() != itemid)
        return Refuse(command, "item index " + std::to_string(itemid) + " is not in the shooter's hands");
    // Each shot books this weapon's fire interval; a shot may come early by the jitter
    // allowance only. Every firearm keeps its own time: a swap neither inherits the last
    // weapon's interval nor, swapping back, escapes its own.
    const double now = world().time();
    // A weapon's first shot finds a ready time far in the past and so passes.
    double& readyAt = shotReadyAt_.try_emplace(itemid, -1e9).first->second;
    if (now < readyAt - kShotJitter) return Refuse(command, "shots faster than the weapon fires");
    if (!items->TakeRound(itemid)) return Refuse(command, "the magazine is empty");
    // Counts from the booked time, not from an early shot, so the jitter allowance cannot add up.
    // With FireRate 0.1 and readyAt 10.00, a shot accepted at 9.98 books 10.10; one at 12.00 after
    // a pause books 12.10.
    readyAt = std::max(readyAt, now) + std::max(gun->FireRate, 0.0f);
    ServerDoDamageByItemIndex(origin, direction, itemid, seed);
}

void CharacterSystem::ServerDoDamageByItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed) {
    if (!isClient()) RpcdoDamagebyItemIndex(origin, direction, itemid, seed);
    Send(&CharacterSystem::RpcdoDamagebyItemIndex, origin, direction, itemid, seed);
}

void CharacterSystem::CmddoOverlapDamage(Vector3, Vector3, std::uint8_t, float, float, int, std::uint8_t) {
    RefuseAttack("CmddoOverlapDamage", biteRefusalLog_);
}

void CharacterSystem::ServerDoOverlapDamage(Vector3 origin, Vector3 direction, std::uint8_t damage, float distance,
                                            float dot, int id, std::uint8_t team) {
    if (!isClient()) RpcdoOverlapDamage(origin, direction, damage, distance, dot, id, team);
    Send(&CharacterSystem::RpcdoOverlapDamage, origin, direction, damage, distance, dot, id, team);
}

void CharacterSystem::SimulateAttack(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread,
                                     std::uint8_t seed, std::uint8_t damage, float distance, std::uint8_t penetrate,
                                     int id, std::uint8_t team) {
    // ShootRay's result decides the hit sound. The cast runs on each machine that gets the
    // broadcast, and each is given the same seed for the spread.
    if (FPSRayActive* ray = rayActive.Get())
        if (ray->ShootRay(origin, direction, num, spread, seed, damage, distance, penetrate, id, team)) PlayDamageSound();
    // The weapon's shot effects, on the machines that show them.
    if (inventory && !IsMine && !OnDedicatedServer(identity()))
        world().SendMessage(gameObject(), "EquipmentOnAction", EquipmentAction{direction, num, spread, seed});
}

void CharacterSystem::RpcdoDamage(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread,
                                  std::uint8_t seed, std::uint8_t damage, float distance, std::uint8_t penetrate, int id,
                                  std::uint8_t team) {
    // The scope must be a named local: it has to stay open through SimulateAttack, so that a kill
    // can read the attacker's name. This attack has no weapon name to give.
    AttackScope attack(UserName.Get(), "");
    SimulateAttack(origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::RpcdoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed) {
    GameObject* items = Korvo::itemManager().Object();
    if (!items) return;
    FirearmQuery query;
    query.ItemIndex = itemid;
    // Weapon values come from the item manager on each machine; the network carries just the
    // index, origin, direction and seed. Found stays false when nobody answers, and then nothing
    // is cast.
    world().SendMessage(*items, "FindFirearm", query);
    if (!query.Found) return;
    // A firearm without a pellet count fires one pellet.
    const std::uint8_t pellets = query.BulletNum == 0 ? 1 : query.BulletNum;
    AttackScope attack(UserName.Get(), query.ItemID);
    SimulateAttack(origin, direction, pellets, query.Spread, seed, query.Damage, query.Distance, query.MaxPenetrate,
                   NetID.Get(), Team.Get());
}

void CharacterSystem::RpcdoOverlapDamage(Vector3 origin, Vector3 direction, std::uint8_t damage, float distance,
                                         float dot, int id, std::uint8_t team) {
    AttackScope attack(UserName.Get(), "melee");
    if (FPSRayActive* ray = rayActive.Get())
        if (ray->Overlap(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
    if (inventory && !IsMine && !OnDedicatedServer(identity()))
        world().SendMessage(gameObject(), "EquipmentOnAction", EquipmentAction{direction, 1, 0, 0});
}

// ============================================================================
// Interaction
// ============================================================================

void CharacterSystem::Checking(Vector3 origin, Vector3 direction) {
    if (FPSRayActive* ray = rayActive.Get()) ray->CheckingRay(origin, direction);
}

void CharacterSystem::Interactive(Vector3 origin, Vector3 direction) {
    if (!IsLocalControl()) return;
    // Two rays follow from one call: CmdInteractive casts on the server from its own eye point,
    // and ActiveLocalRay runs here without waiting for it.
    Send(&CharacterSystem::CmdInteractive, origin, direction);
    if (FPSRayActive* ray = rayActive.Get()) ray->ActiveLocalRay(origin, direction);
}

void CharacterSystem::Interactive(GameObject* target) {
    if (!target) return;
    NetworkIdentity* id = target->GetComponent<NetworkIdentity>();
    // A target is named over the network by its net id, so an object without a NetworkIdentity
    // cannot be used this way.
    if (!id) return;
    // A character the server drives (a bot) interacts on the server itself.
    if (isServer()) CmdDirectObjectInteractive(id->netId);
    else Send(&CharacterSystem::CmdDirectObjectInteractive, id->netId);
}

void CharacterSystem::CmdInteractive(Vector3, Vector3 direction) {
    // The ray starts at the server's own eye point; the client chooses only where it looks.
    if (!IsAlive || HP.Get() == 0 || !Math::IsFinite(direction)) return;
    if (FPSRayActive* ray = rayActive.Get()) ray->ActiveRay(EyePoint(), direction);
}

void CharacterSystem::CmdDirectObjectInteractive(NetworkId objectid) {
    if (!IsAlive || HP.Get() == 0) return;
    NetworkManager* manager = NetworkManager::singleton();
    NetworkIdentity* target = manager ? manager->FindIdentity(objectid) : nullptr;
    if (!target) return;
    // Measured between the two object positions, not from the eye point as shots, placing and
    // throws are.
    const float distance = Math::Distance(target->transform().position(), transform().position());
    if (distance > kInteractReach) {
        Log::Warning("CmdDirectObjectInteractive refused for " + Who() + ": the object is " + std::to_string(distance) +
                     " m away");
        return;
    }
    GameObject* self = &gameObject();
    world().SendMessage(target->gameObject(), "Pickup", self);
}

void CharacterSystem::PickupItemCallback(const std::string& itemId, int numTag, int quantity) {
    // A character nobody connected owns (a bot) keeps its list on the server: it takes the
    // units there, as an owner's client would.
    if (isServer() && connectionToClient() == kNoConnection) {
        TargetReciveItem(itemId, numTag, quantity);
        return;
    }
    // The server's copy of the owner's list takes the units first.
    if (auto* items = dynamic_cast<CharacterInventory*>(inventory.Get())) items->GrantToServerCopy(itemId, numTag, quantity);
    // The grant above comes first so that the server's copy already holds the units when the
    // owner, told here, asks to use them.
    SendTo(connectionToClient(), &CharacterSystem::TargetReciveItem, itemId, numTag, quantity);
}

void CharacterSystem::PickupItemBackpackCallback(const std::string& syncItemdata) {
    if (isServer() && connectionToClient() == kNoConnection) {
        TargetReciveItemBackpack(syncItemdata);
        return;
    }
    if (auto* items = dynamic_cast<CharacterInventory*>(inventory.Get())) items->GrantTextToServerCopy(syncItemdata);
    SendTo(connectionToClient(), &CharacterSystem::TargetReciveItemBackpack, syncItemdata);
}

void CharacterSystem::TargetReciveItem(std::string itemid, int numtag, int num) {
    if (inventory) world().SendMessage(gameObject(), "ReceiveItem", ReceivedItem{itemid, numtag, num});
}

void CharacterSystem::TargetReciveItemBackpack(std::string itemdata) {
    if (inventory && !itemdata.empty()) world().SendMessage(gameObject(), "AddItemFromText", itemdata);
}

void CharacterSystem::LinkInventories(GameObject& container) {
    auto* mine = dynamic_cast<CharacterInventory*>(inventory.Get());
    auto* theirs = container.GetComponent<CharacterInventory>();
    // Both sides need an inventory, or neither link is set; a one-sided PeerTrade cannot arise
    // here.
    if (!mine || !theirs) return;
    mine->PeerTrade = theirs;
    theirs->PeerTrade = mine;
}

void CharacterSystem::PickupStockCallback(GameObject* stocker) {
    if (!stocker) return;
    NetworkIdentity* id = stocker->GetComponent<NetworkIdentity>();
    if (!id) return;
    // Links on the server now; TargetReciveStock makes the same link on the owner's machine, which
    // has its own copies of both objects.
    LinkInventories(*stocker);
    SendTo(connectionToClient(), &CharacterSystem::TargetReciveStock, id->netId);
}

void CharacterSystem::TargetReciveStock(NetworkId objectid) {
    NetworkManager* manager = NetworkManager::singleton();
    NetworkIdentity* target = manager ? manager->FindIdentity(objectid) : nullptr;
    if (!target || !target->gameObject().GetComponentByTypeName("ItemStocker")) return;
    LinkInventories(target->gameObject());
    GameObject* self = &gameObject();
    world().SendMessage(target->gameObject(), "PickUpStock", self);
}

// ============================================================================
// Saved data
// ============================================================================

GameObject* CharacterSystem::SaveStore() const { return Korvo::playerSave().Object(); }

// Client and server each build this key, and CmdGetSaveData compares the two exactly, so both must
// use the same form. User 7 in scene Town with key k1 and name Ann gives 7_Town_k1_Ann.
std::string CharacterSystem::RecordKey() const {
    return UserID.Get() + "_" + world().ActiveSceneName() + "_" + CharacterKey.Get() + "_" + UserName.Get();
}

void CharacterSystem::SaveCharacterData(bool saveToHost) {
    GameObject* store = SaveStore();
    if (!store) return;
    SaveRecordQuery capture;
    capture.Character = this;
    world().SendMessage(*store, "GetPlayerSaveToText", capture);
    // An unanswered request has no text to save, so nothing is written by either route.
    if (!capture.Answered) return;
    if (!saveToHost) world().SendMessage(*store, "SaveToLocal", capture.Result);
    else Send(&CharacterSystem::CmdSaveCharacterData, capture.Result);
}

void CharacterSystem::CmdSaveCharacterData(std::string savedata) {
    if (savedata.size() > kMaxSaveRecordLength) {
        Log::Warning("CmdSaveCharacterData refused for " + Who() + ": the record is " + std::to_string(savedata.size()) +
                     " bytes long");
        return;
    }
    // The record's first field is its owner's user id.
    const std::string uid = savedata.substr(0, savedata.find('^'));
    // For a record starting "42^" uid is 42; without a '^' the whole text is taken. The test for
    // an empty UserID stops a record starting with '^' from matching a character that has no user
    // id.
    if (UserID.Get().empty() || uid != UserID.Get()) {
        Log::Warning("CmdSaveCharacterData refused for " + Who() + ": the record belongs to another user");
        return;
    }
    if (GameObject* store = SaveStore()) world().SendMessage(*store, "SaveToServer", savedata);
}

void CharacterSystem::LoadCharacterData(bool saveToHost) {
    if (!IsLocalControl()) return;
    const std::string key = RecordKey();
    // The server route ends here for now: the record comes back later through CmdGetSaveData and
    // TargetGetData. The local route reads and applies it in this call.
    if (saveToHost) {
        Send(&CharacterSystem::CmdGetSaveData, key);
        return;
    }
    GameObject* store = SaveStore();
    if (!store) return;
    SaveRecordQuery read;
    read.Key = key;
    world().SendMessage(*store, "GetDataFromLocal", read);
    if (!read.Answered) return;
    SaveRecordQuery apply;
    apply.Character = this;
    apply.Text = read.Result;
    world().SendMessage(*store, "ReceiveDataAndApply", apply);
}

void CharacterSystem::CmdGetSaveData(std::string hasKey) {
    if (UserID.Get().empty()) return;
    // The key is rebuilt from the server's values for this character and a different one is
    // refused. This stands before the limiter, so refused keys use up none of the allowance for
    // reads.
    if (hasKey != RecordKey()) {
        Log::Warning("CmdGetSaveData refused for " + Who() + ": the key names another record");
        return;
    }
    if (!saveReadLimit_.Allow(world().time())) {
        Log::Warning("CmdGetSaveData refused for " + Who() + ": records asked for too often");
        return;
    }
    GameObject* store = SaveStore();
    if (!store) return;
    SaveRecordQuery read;
    read.Key = hasKey;
    world().SendMessage(*store, "GetDataFromServer", read);
    if (!read.Answered) return;
    // The owner wrote this record itself (CmdSaveCharacterData): it is shown on the owner but
    // grants nothing to the server's copy of its inventory, which only the server fills.
    SendTo(connectionToClient(), &CharacterSystem::TargetGetData, read.Result);
}

void CharacterSystem::TargetGetData(std::string data) {
    GameObject* store = SaveStore();
    if (!store) return;
    SaveRecordQuery apply;
    apply.Character = this;
    apply.Text = std::move(data);
    world().SendMessage(*store, "ReceiveDataAndApply", apply);
}

void CharacterSystem::RemoveCharacterData() {
    // On a client the call does nothing; deleting is left to the server.
    if (!isServer()) return;
    GameObject* store = SaveStore();
    if (!store) return;
    SaveRecordQuery remove;
    remove.Character = this;
    world().SendMessage(*store, "DeleteSave", remove);
}

// ============================================================================
// Objects
// ============================================================================

void CharacterSystem::CmdRequestSpawnObject(Vector3 position, Quaternion rotation, std::string itemID,
                                            std::string itemData) {
    // Carries out a placing request in three stages: refuse whatever does not fit, take one unit
    // from the inventory, then create the object. Refusals before the take leave the item count as
    // it was.
    const char* command = "CmdRequestSpawnObject";
    GameObject* items = Korvo::itemManager().Object();
    ItemManager* catalogue = Korvo::itemManager().Get();
    NetworkManager* manager = NetworkManager::singleton();
    if (!items || !catalogue || !manager) return;
    if (!IsAlive || HP.Get() == 0) return Refuse(command, "the character is dead");
    // Comes before DistanceFromEye because a NaN distance would pass the reach test.
    if (!Math::IsFinite(position) || !Math::IsFinite(rotation)) return Refuse(command, "non-finite position or rotation");
    if (itemData.size() > kMaxPlacedDataLength)
        return Refuse(command, "the object data is " + std::to_string(itemData.size()) + " bytes long");
    if (const float distance = DistanceFromEye(position); distance > kPlaceReach)
        return Refuse(command, "the position is " + std::to_string(distance) + " m away");
    ItemData* item = catalogue->GetItemDataByID(itemID);
    auto* inv = dynamic_cast<CharacterInventory*>(inventory.Get());
    if (!item || !inv || inv->HeldItemIndex() != item->ItemIndex || inv->CountItem(item) < 1)
        return Refuse(command, "the placing tool \"" + InventoryText::ForLog(itemID) + "\" is not in the hands");
    ItemTemplateQuery query;
    query.ItemID = itemID;
    query.Throwing = false;
    world().SendMessage(*items, "FindItemTemplate", query);
    // An unanswered query leaves Item empty too, so a missing receiver also ends here, before a
    // unit is spent.
    if (query.Item.empty()) return Refuse(command, "\"" + InventoryText::ForLog(itemID) + "\" places nothing");
    // The placed piece is what the unit of the item becomes: it leaves the server's copy first.
    if (!inv->TakeForCommand(command, item, 1)) return;
    GameObject* placed = world().Instantiate(query.Item, position, rotation);
    if (!placed) return;
    manager->Spawn(placed);
    // Three upper-case hexadecimal numbers joined by "-".
    char uid[40];
    // Three numbers of at most 8 digits, two dashes and the terminator need 27 bytes, so the 40 of
    // uid are enough.
    std::snprintf(uid, sizeof uid, "%X-%X-%X", static_cast<unsigned>(Random::Range(0, 0x7fffffff)),
                  static_cast<unsigned>(Random::Range(0, 0x7fffffff)), static_cast<unsigned>(Random::Range(0, 0x7fffffff)));
    world().SendMessage(*placed, "SetPlacedItem", PlacedItemInfo{uid, itemID, itemData});
}

void CharacterSystem::ThrowObject(Vector3 position, Quaternion rotation, const std::string& itemID, Vector3 force) {
    if (isServer()) {
        CmdRequestThrowObject(position, rotation, itemID, force);
        return;
    }
    // Pairs with NoteCommandHandled at the top of CmdRequestThrowObject. The note comes before the
    // send, and a throw on the server skips it since nothing travels.
    if (auto* inv = dynamic_cast<CharacterInventory*>(inventory.Get())) inv->NoteCommandSent();
    Send(&CharacterSystem::CmdRequestThrowObject, position, rotation, itemID, force);
}

void CharacterSystem::CmdRequestThrowObject(Vector3 position, Quaternion rotation, std::string itemID, Vector3 force) {
    const char* command = "CmdRequestThrowObject";
    // Stands before every return, so a throw that is refused is noted as handled too.
    if (auto* inv = dynamic_cast<CharacterInventory*>(inventory.Get())) inv->NoteCommandHandled();
    ItemManager* catalogue = Korvo::itemManager().Get();
    NetworkManager* manager = NetworkManager::singleton();
    if (!catalogue || !manager) return;
    if (!IsAlive || HP.Get() == 0) return Refuse(command, "the character is dead");
    if (!Math::IsFinite(position) || !Math::IsFinite(rotation) || !Math::IsFinite(force))
        return Refuse(command, "non-finite values");
    ItemData* item = catalogue->GetItemDataByID(itemID);
    auto* thrower = item ? dynamic_cast<FPSItemThrow*>(item->FPSPrototype.Get()) : nullptr;
    if (!thrower || thrower->Item.empty()) return Refuse(command, "\"" + InventoryText::ForLog(itemID) + "\" is not a throwing item");
    auto* inv = dynamic_cast<CharacterInventory*>(inventory.Get());
    if (!inv || inv->HeldItemIndex() != item->ItemIndex) return Refuse(command, "the throwing item is not in the hands");
    ItemData* used = thrower->UsedItem();
    // A thrower with InfinityAmmo, or without a used item, throws without spending.
    const bool spends = used && !thrower->InfinityAmmo;
    // Just a count; the unit is taken further down, after the distance, force and interval checks,
    // so a throw they refuse costs nothing.
    if (spends && inv->CountItem(used) < 1) return Refuse(command, "nothing left to throw");
    if (const float distance = DistanceFromEye(position); distance > kThrowReach)
        return Refuse(command, "the start point is " + std::to_string(distance) + " m from the eye point");
    const float strongest = std::max(thrower->Force1, thrower->Force2);
    // The stronger of the two forces is the limit, plus the tolerance: forces of 10 and 20 allow
    // 20 times (1 + kDirectionTolerance).
    if (Math::Magnitude(force) > strongest * (1.0f + kDirectionTolerance))
        return Refuse(command, "a force of " + std::to_string(Math::Magnitude(force)) + " is more than the item's " +
                                   std::to_string(strongest));
    const double now = world().time();
    if (now < throwReadyAt_ - kShotJitter) return Refuse(command, "throws faster than the item allows");
    if (spends && !inv->TakeForCommand(command, used, 1)) return;
    // One ready time serves all throwing items, unlike shots, where each weapon has its own. As
    // there, an early throw does not bring the next one forward.
    throwReadyAt_ = std::max(throwReadyAt_, now) + std::max(thrower->FireRate, 0.0f);
    GameObject* thrown = world().Instantiate(thrower->Item, position, rotation);
    if (!thrown) return;
    // Owner and team are set before Spawn, so the object already carries them when it enters the
    // network.
    if (DamageBase* source = thrown->GetComponent<DamageBase>()) {
        source->OwnerID = NetID.Get();
        source->OwnerTeam = Team.Get();
    }
    manager->Spawn(thrown);
    if (Rigidbody* body = thrown->GetComponent<Rigidbody>()) body->AddForce(force, ForceMode::Impulse);
}

// ============================================================================
// Chat
// ============================================================================

std::string CharacterSystem::FormatChatLine(const std::string& userName, const std::string& typed) {
    auto clean = [](const std::string& text, std::size_t maxLength) {
        // Text is sanitized again after Strip, since removing tags can join pieces that were
        // apart. The cut to maxLength comes last, so removed tags do not use up the allowance.
        std::string plain = Utf8::Sanitize(RichText::Strip(Utf8::Sanitize(text)));
        // What is left of a broken tag cannot open one either.
        plain.erase(std::remove_if(plain.begin(), plain.end(), [](char c) { return c == '<' || c == '>'; }), plain.end());
        return std::string(Utf8::Prefix(plain, maxLength));
    };
    return kChatPrefix + clean(userName, 32) + kChatSeparator + clean(typed, kMaxChatLength);
}

void CharacterSystem::CmdSendMessage(std::string text) {
    if (!chatLimit_.Allow(world().time())) {
        Log::Warning("CmdSendMessage refused for " + Who() + ": chat lines sent too often");
        return;
    }
    // The name every player knows the sender by: its registry entry, else its character's.
    std::string name = UserName.Get();
    // (The registry lives on the match rules' object.)
    if (GameObject* rules = Korvo::NetworkGameplay().Object())
        if (auto* players = rules->GetComponent<PlayersManager>())
            if (const auto entry = players->GetPlayerData(NetID.Get()).Name; entry && !entry->empty()) name = *entry;
    const std::string line = FormatChatLine(name, text);
    // True when the typed part came out empty: FormatChatLine removes '<' and '>' from it, so
    // typed text cannot itself end in the separator.
    if (line.size() >= kChatSuffixLength && line.compare(line.size() - kChatSuffixLength, kChatSuffixLength, kChatSeparator) == 0)
        return;  // nothing left of the typed text
    Send(&CharacterSystem::RpcGotMessage, line);
}

void CharacterSystem::RpcGotMessage(std::string text) {
    if (GameObject* rules = Korvo::NetworkGameplay().Object()) world().SendMessage(*rules, "AddLog", text);
}

// ============================================================================
// Spawn placement
// ============================================================================

void CharacterSystem::PlaceAt(const Vector3& position) {
    transform().SetPosition(position);
    // Moves the stored copies of the pose along, so the jump is not taken for a report to replay
    // or for speed: 100 m in a 0.02 s frame would measure as 5000 m/s.
    positionSync = position;
    rotationYSync = HeadingOf(transform());
    positionSyncTmp = positionLate = positionLastTrip = positionSync.Get();
    rotationYSyncTmp = rotationYSync.Get();
    previousPosition = position;
}

void CharacterSystem::CmdOnSpawned(Vector3 position) {
    if (!Math::IsFinite(position)) return;
    // The server places its own copy first, also where it runs no broadcasts; a host then repeats
    // the same placement from RpcOnSpawned.
    PlaceAt(position);
    Send(&CharacterSystem::RpcOnSpawned, position);
}

void CharacterSystem::RpcOnSpawned(Vector3 position) { PlaceAt(position); }

// ============================================================================
// Sounds
// ============================================================================

void CharacterSystem::PlayDamageSound() {
    AudioSource* source = Audiosource.Get();
    if (!source || DamageSound.empty() || OnDedicatedServer(identity())) return;
    // Picks one clip at random; an entry of the list can be empty, in which case no sound plays.
    if (const auto& clip = DamageSound[static_cast<size_t>(Random::Range(0, static_cast<int>(DamageSound.size())))])
        source->PlayOneShot(clip, 1.0f);
}

void CharacterSystem::PlayIdleSound() {
    AudioSource* source = Audiosource.Get();
    if (!source || SoundIdle.empty() || OnDedicatedServer(identity())) return;
    if (const auto& clip = SoundIdle[static_cast<size_t>(Random::Range(0, static_cast<int>(SoundIdle.size())))])
        source->PlayOneShot(clip, 1.0f);
}

std::string CharacterSystem::Who() const {
    return "\"" + gameObject().name() + "\" (net id " + std::to_string(netId()) + ")";
}

KORVO_COMPONENT(CharacterSystem, Base<DamageManager>(), Field("MovementPreset", &CharacterSystem::MovementPreset),
                Field("PrimaryWeaponDistance", &CharacterSystem::PrimaryWeaponDistance),
                Field("AttackType", &CharacterSystem::AttackType), Field("Damage", &CharacterSystem::Damage),
                Field("DamageLength", &CharacterSystem::DamageLength), Field("Penetrate", &CharacterSystem::Penetrate),
                Field("DamageOffset", &CharacterSystem::DamageOffset), Field("DamageSound", &CharacterSystem::DamageSound),
                Field("SoundIdle", &CharacterSystem::SoundIdle), Field("SendRate", &CharacterSystem::SendRate),
                Field("FarSendRate", &CharacterSystem::FarSendRate))

// Bounds of command parameters: any place of a level, a unit direction within its
// tolerance, an item catalogue index, typed chat in UTF-8 bytes. (A body state has none: an
// index past the character's presets is its way back to the first.)
namespace {
constexpr double kWorldExtent = 100000.0;  // metres from the origin
}  // namespace
// Accept tells who may send a command: the owner for the character's requests, just the server for
// CmdOnSpawned. The names in Ranges belong to the command's parameters. Position reports go
// unreliable, as the next one makes up for a lost one. Chat may arrive with up to four bytes for
// each unit of kMaxChatLength, and FormatChatLine cuts it afterwards.
KORVO_NETWORK(CharacterSystem, NetCommand(&CharacterSystem::CmdChangeState, "CmdChangeState", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdUpdateTransform, "CmdUpdateTransform", Accept::FromOwner, NetChannel::Unreliable),
              NetCommand(&CharacterSystem::CmdAttackAnimation, "CmdAttackAnimation", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdattackTo, "CmdattackTo", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmddoDamage, "CmddoDamage", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmddoDamagebyItemIndex, "CmddoDamagebyItemIndex", Accept::FromOwner)
                  .Ranges({{"origin", -kWorldExtent, kWorldExtent},
                           {"direction", -1.0 - CharacterSystem::kDirectionTolerance, 1.0 + CharacterSystem::kDirectionTolerance},
                           {"itemid", 0, 65535}}),
              NetCommand(&CharacterSystem::CmddoOverlapDamage, "CmddoOverlapDamage", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdDirectObjectInteractive, "CmdDirectObjectInteractive", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdInteractive, "CmdInteractive", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdSaveCharacterData, "CmdSaveCharacterData", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdGetSaveData, "CmdGetSaveData", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdRequestSpawnObject, "CmdRequestSpawnObject", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdRequestThrowObject, "CmdRequestThrowObject", Accept::FromOwner),
              NetCommand(&CharacterSystem::CmdSendMessage, "CmdSendMessage", Accept::FromOwner).Ranges({{"text", 0, 4.0 * CharacterSystem::kMaxChatLength}}),
              NetCommand(&CharacterSystem::CmdOnSpawned, "CmdOnSpawned", Accept::ServerOnly),
              NetBroadcast(&CharacterSystem::RpcChangeState, "RpcChangeState"),
              NetBroadcast(&CharacterSystem::RpcAttackAnimation, "RpcAttackAnimation"),
              NetBroadcast(&CharacterSystem::RpcdoDamage, "RpcdoDamage"),
              NetBroadcast(&CharacterSystem::RpcdoDamagebyItemIndex, "RpcdoDamagebyItemIndex"),
              NetBroadcast(&CharacterSystem::RpcdoOverlapDamage, "RpcdoOverlapDamage"),
              NetBroadcast(&CharacterSystem::RpcGotMessage, "RpcGotMessage"),
              NetBroadcast(&CharacterSystem::RpcOnSpawned, "RpcOnSpawned"),
              NetTarget(&CharacterSystem::TargetReciveItem, "TargetReciveItem"),
              NetTarget(&CharacterSystem::TargetReciveItemBackpack, "TargetReciveItemBackpack"),
              NetTarget(&CharacterSystem::TargetReciveStock, "TargetReciveStock"),
              NetTarget(&CharacterSystem::TargetGetData, "TargetGetData"))
