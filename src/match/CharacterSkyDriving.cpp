#include "match/CharacterSkyDriving.h"

#include <cstdio>

#include "characters/CharacterSystem.h"
#include "control/CharacterMotor.h"
#include "control/PlayerView.h"
#include "platform/log/Log.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Seat.h"
#include "vehicles/Vehicle.h"

namespace {

constexpr std::uint8_t kFallingState = 2;
constexpr std::uint8_t kStandingState = 0;
constexpr float kProbeUp = 0.5f;    // metres above the feet the ground probe starts
constexpr float kProbeDown = 0.3f;  // metres below the feet it reaches

}  // namespace

void CharacterSkyDriving::Start() {
    character.Reset(GetComponent<CharacterSystem>());
    view.Reset(GetComponent<PlayerView>());
    isJumpped = false;
    isGrounded = false;
}

void CharacterSkyDriving::SetState(std::uint8_t state) {
    CharacterSystem* body = character.Get();
    if (!body) return;
    if (isServer()) body->CmdChangeState(state);
    else body->Send(&CharacterSystem::CmdChangeState, state);
}

bool CharacterSkyDriving::SeatedInParachuteVehicle() const {
    const auto* driver = GetComponent<CharacterDriver>();
    const Vehicle* vehicle = driver ? driver->CurrentVehicle.Get() : nullptr;
    return vehicle && driver->DrivingSeat && vehicle->NeedParachute;
}

void CharacterSkyDriving::OnOutOfVehicle(bool needparachute) {
    if (!needparachute) return;
    // Delivered by the server's leave of the vehicle: the rider has just left its seat.
    if (isServer()) StartJump();
}

void CharacterSkyDriving::CmdJumpOutThePlane() {
    if (!SeatedInParachuteVehicle()) {
        Log::Warning("CmdJumpOutThePlane: only a rider of a plane may jump; refused");
        return;
    }
    // Leaving the seat starts the fall (OnOutOfVehicle).
    GetComponent<CharacterDriver>()->CmdOutVehicle();
}

bool CharacterSkyDriving::GroundBelow() const {
    // Where the motor does not drive the character its own ground test sees only one layer;
    // the landing needs any solid surface under the feet.
    const Vector3 feet = transform().position();
    for (const RaycastHit& hit : Physics::RaycastAll(feet + Vector3(0, kProbeUp, 0), -Math::Up, kProbeUp + kProbeDown))
        if (&hit.collider->transform().root() != &transform().root()) return true;
    return false;
}

void CharacterSkyDriving::FallFromRest() {
    // Out of the plane the fall starts from rest.
    CharacterSystem* body = character.Get();
    CharacterMotor* motor = body ? body->Motor.Get() : nullptr;
    if (!motor) return;
    RideNothing(*motor);
    motor->SetVelocitys(Vector3(0));
}

void CharacterSkyDriving::RideNothing(CharacterMotor& motor) {
    // A jumper rides nothing on the way down: the plane it brushes as it leaves (or another
    // jumper) is no platform whose speed the motor's platform transfer would keep adding.
    auto& platform = motor.movingPlatform;
    if (!platform.activePlatform && !platform.hitPlatform && platform.platformVelocity == Vector3(0) &&
        motor.movement.frameVelocity == Vector3(0))
        return;
    platform.activePlatform.Reset();
    platform.hitPlatform.Reset();
    platform.platformVelocity = Vector3(0);
    motor.movement.frameVelocity = Vector3(0);
}

void CharacterSkyDriving::StartJump() {
    if (isJumpped) return;
    FallFromRest();
    // The server moves the fall of its own characters (nobody else drives them).
    if (CharacterSystem* body = character.Get(); body && connectionToClient() == kNoConnection && body->NetID.Get() == -1)
        body->isServerControl = true;
    SetState(kFallingState);
    Send(&CharacterSkyDriving::RpcJumpOutThePlane);
    const double now = world().time();
    timeTmp = now;
    isJumpped = true;
    isGrounded = false;
    timeReleaseTmp = now;
    Log::Info("Jumped out of the plane: " + Who() + " at " + Where());
}

std::string CharacterSkyDriving::Who() const {
    const CharacterSystem* body = character.Get();
    return body && !body->UserName.Get().empty() ? body->UserName.Get() : gameObject().name();
}

std::string CharacterSkyDriving::Where() const {
    const Vector3 p = transform().position();
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    return text;
}

void CharacterSkyDriving::JumpFrom(Vector3 position) {
    if (!isServer() || isJumpped) return;
    Send(&CharacterSkyDriving::RpcPlaceForJump, position);
    if (!isClient()) transform().SetPosition(position);
    StartJump();
}

void CharacterSkyDriving::RpcPlaceForJump(Vector3 position) { transform().SetPosition(position); }

void CharacterSkyDriving::RpcJumpOutThePlane() {
    if (!isServer()) FallFromRest();
    isJumpped = true;
    isGrounded = false;
    timeReleaseTmp = world().time();
    if (PlayerView* v = view.Get()) {
        v->View = PlayerViewType::FreeView;
        v->OrbitDistance = ViewDistance;
    }
}

void CharacterSkyDriving::ReleaseParachute() {
    if (Released.Get() || !isJumpped || isGrounded) return;
    if (isServer()) {
        CmdReleaseParachute();
        return;
    }
    Send(&CharacterSkyDriving::CmdReleaseParachute);
    SetState(kStandingState);
    Released = true;  // shown at once; the server's value follows
}

void CharacterSkyDriving::CmdReleaseParachute() {
    if (!isJumpped || isGrounded || Released.Get()) {
        Log::Warning("CmdReleaseParachute: the parachute opens only while falling; refused");
        return;
    }
    Released = true;
    SetState(kStandingState);
}

void CharacterSkyDriving::CmdLanded() {
    isGrounded = true;
    SetState(kStandingState);
    Send(&CharacterSkyDriving::RpcLanded);
    Log::Info("Landed: " + Who() + " at " + Where());
    if (!isClient()) Released = false;
}

void CharacterSkyDriving::RpcLanded() {
    isGrounded = true;
    Released = false;
    
    if (PlayerView* v = view.Get(); v && v->View == PlayerViewType::FreeView) v->View = PlayerViewType::FirstVeiw;
}

void CharacterSkyDriving::Update() {
    CharacterSystem* body = character.Get();
    CharacterMotor* motor = body ? body->Motor.Get() : nullptr;
    if (!motor) return;
    const bool falling = isJumpped && !isGrounded;
    // The motor's ground flag where this machine drives the character; any solid surface
    // under the feet where it does not (the server's copy of a player's character) and all
    // through the fall, so that a jumper reaching the ground is seen to land at once.
    IsGrounded = motor->grounded || ((falling || !motor->isEnabled) && GroundBelow());
    if (GameObject* chute = Parachute.Get(); chute && chute->activeSelf() != Released.Get())
        chute->SetActive(Released.Get());
    if (falling && motor->isEnabled) RideNothing(*motor);
    const double now = world().time();
    if (isServer() && falling) {
        if (now > timeTmp + kLandingGrace && IsGrounded) {
            CmdLanded();
            return;
        }
        if (!Released.Get() && now >= timeReleaseTmp + TimeReleaseParachute) ReleaseParachute();
    }
    if (!isServer() && falling)
        if (PlayerView* v = view.Get()) v->OrbitDistance = ViewDistance;
    // The machine that moves the character slows its fall under the open parachute; on the
    // ground the lift stops (it would hop the character up again until the landing is told).
    if (Released.Get() && falling && motor->isEnabled && !motor->grounded)
        if (CharacterController* cc = body->controller.Get())
            cc->Move(Vector3(0, UpForce * world().deltaTime(), 0));
}

KORVO_COMPONENT(CharacterSkyDriving, Base<NetworkBehaviour>(), Field("Parachute", &CharacterSkyDriving::Parachute),
                Field("UpForce", &CharacterSkyDriving::UpForce), Field("ViewDistance", &CharacterSkyDriving::ViewDistance),
                Field("TimeReleaseParachute", &CharacterSkyDriving::TimeReleaseParachute),
                Message("OnOutOfVehicle", &CharacterSkyDriving::OnOutOfVehicle),
                Message("ReleaseParachute", &CharacterSkyDriving::ReleaseParachute))
KORVO_NETWORK(CharacterSkyDriving,
              NetCommand(&CharacterSkyDriving::CmdJumpOutThePlane, "CmdJumpOutThePlane", Accept::FromOwner),
              NetCommand(&CharacterSkyDriving::CmdReleaseParachute, "CmdReleaseParachute", Accept::FromOwner),
              NetCommand(&CharacterSkyDriving::CmdLanded, "CmdLanded", Accept::ServerOnly),
              NetBroadcast(&CharacterSkyDriving::RpcJumpOutThePlane, "RpcJumpOutThePlane"),
              NetBroadcast(&CharacterSkyDriving::RpcLanded, "RpcLanded"),
              NetBroadcast(&CharacterSkyDriving::RpcPlaceForJump, "RpcPlaceForJump"))
