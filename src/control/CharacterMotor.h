#pragma once
// Moves a character's capsule collider controller: turns the requested movement into a
// velocity within ground and air acceleration limits, applies gravity, jumping, sliding on
// ground too steep to stand on and the motion of moving platforms, shapes the capsule for the
// current body state, and keeps `grounded` up to date.
//
// The motor drives the character only where `isEnabled` is set (the machine that controls
// it); elsewhere it only tests for ground below with one ray against the physics layer
// `layerMask` (a layer index), since the position comes from the network.
//
// Inputs, written by the character's code: MovementIndex, isEnabled, inputMoveDirection
// (world space, its length scales the speed), inputJump, boostMults, Climb(). Outputs:
// grounded, groundNormal, movement.velocity and the named messages "OnJump", "OnFall",
// "OnLand" and "OnExternalVelocity" delivered to its object.
//
// Guards beyond the plain rules: a zero ground normal counts as straight up when the slope is
// judged; the speed ellipse and the slope angle never divide by zero or leave the arcsine's
// domain.

#include <vector>

#include "control/CharacterMotorJumping.h"
#include "control/CharacterMotorMovement.h"
#include "control/CharacterMotorMovingPlatform.h"
#include "control/CharacterMotorSliding.h"
#include "control/MotorCurve.h"
#include "control/MotorPreset.h"
#include "platform/physics/CharacterController.h"
#include "platform/scene/Component.h"

class CharacterMotor : public Component {
public:
    bool canControl = true;
    bool isEnabled = true;
    float boostMults = 1.0f;
    float maxForwardSpeed = 5.0f;
    float maxSidewaysSpeed = 5.0f;
    float maxBackwardsSpeed = 5.0f;
    std::vector<::MotorPreset> MotorPreset{::MotorPreset{}};
    int MovementIndex = 0;
    bool useFixedUpdate = true;
    MotorCurve slopeSpeedMultiplier = MotorCurve::Flat({{-90.0f, 1.0f}, {0.0f, 1.0f}, {90.0f, 0.0f}});
    float maxGroundAcceleration = 30.0f;
    float maxAirAcceleration = 20.0f;
    float gravity = 10.0f;
    float maxFallSpeed = 20.0f;
    Vector3 inputMoveDirection{0};
    bool inputJump = false;
    bool climb = false;
    CharacterMotorMovement movement;
    CharacterMotorJumping jumping;
    CharacterMotorMovingPlatform movingPlatform;
    CharacterMotorSliding sliding;
    bool grounded = true;
    Vector3 groundNormal{0};
    Vector3 lastGroundNormal{0};
    Ref<CharacterController> controller;
    int layerMask = 8;  // the index of the one layer the non-driving ground ray hits
    bool ongroundtest = false;

    // A ladder moved the character up by speed × the step duration this step.
    void Climb(float speed);
    void Reset();
    void SetControllable(bool controllable) { canControl = controllable; }
    void SetVelocitys(const Vector3& velocity);
    bool IsGrounded() const { return grounded; }
    bool IsJumping() const { return jumping.jumping; }
    bool IsSliding() const { return grounded && sliding.enabled && TooSteep(); }
    bool IsTouchingCeiling() const { return HasFlag(movement.collisionFlags, CollisionFlags::Above); }
    Vector3 GetDirection() const { return inputMoveDirection; }

    // The rules the step is made of.
    float MaxSpeedInDirection(const Vector3& desiredMovementDirection) const;
    Vector3 GetDesiredHorizontalVelocity() const;
    // `hVelocity` turned along the ground of `normal`, keeping its length; a zero normal is up.
    static Vector3 AdjustGroundVelocityToNormal(const Vector3& hVelocity, const Vector3& normal);
    bool TooSteep() const;
    bool MoveWithPlatform() const;
    float CalculateJumpVerticalSpeed(float targetJumpHeight) const;

    void OnControllerColliderHit(const ControllerColliderHit& hit) override;

protected:
    void Awake() override;
    void FixedUpdate() override;
    void Update() override;

private:
    // A character at rest (grounded, asked for no horizontal motion, its last move left it
    // exactly where it stood) would ask the same move of the same ground in every step: the
    // move is skipped, and made again every kRestRecheckSteps steps so that ground that went,
    // or something pushed into the capsule, is found within that many steps.
    static constexpr int kRestRecheckSteps = 5;
    int restSteps_ = 0;  // steps since the move that found the character at rest; 0: not at rest
    Vector3 restPosition_{0};
    Vector3 restShape_{0};  // height, radius and centre height of the capsule at that move

    void MotorStep(float dt);
    void GroundTestWithoutDriving();
    Vector3 ApplyInputVelocityChange(Vector3 velocity, float dt);
    Vector3 ApplyGravityAndJumping(Vector3 velocity, float dt);
    Vector3 GroundNormalOrUp() const;
};
