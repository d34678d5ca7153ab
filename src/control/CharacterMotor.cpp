/*
 * Turns requested movement into a collision-tested move of a capsule, once per step. MotorStep
 * runs from FixedUpdate or Update, as useFixedUpdate selects, and builds a velocity from the
 * input, then from gravity and jumping, before it moves the controller. During that move
 * OnControllerColliderHit records the ground normal and the platform; the code after the move
 * reads them to derive the achieved velocity, update grounded and remember the platform point for
 * the next step. Climb has to be called again for each step it should affect, because a driven
 * step clears its flag at the end.
 */
#include "control/CharacterMotor.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/LayerMask.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

constexpr float kJumpBuffer = 0.2f;  // s: a jump pressed this long before landing still counts

Vector3 Horizontal(const Vector3& v) { return {v.x, 0, v.z}; }

// Spherical interpolation between two directions (t limited to [0, 1]).
Vector3 SlerpDirection(const Vector3& from, const Vector3& to, float t) {
    t = Math::Clamp01(t);
    const Vector3 a = Math::Normalized(from), b = Math::Normalized(to);
    const float cosTheta = Math::Clamp(Math::Dot(a, b), -1.0f, 1.0f);
    const float theta = std::acos(cosTheta);
    const float sinTheta = std::sin(theta);
    // Equal or opposite directions give a sine near zero, which cannot be divided by, so the
    // nearer end is returned.
    if (sinTheta < 1e-5f) return t < 0.5f ? a : b;
    return a * (std::sin((1.0f - t) * theta) / sinTheta) + b * (std::sin(t * theta) / sinTheta);
}

// The fourth component of 1 makes the matrix's translation count, as a point needs.
Vector3 Apply(const Matrix4& m, const Vector3& p) { return Vector3(m * Vector4(p, 1.0f)); }

}  // namespace

void CharacterMotor::Awake() { controller.Reset(GetComponent<CharacterController>()); }

// Lifts the controller directly and not through the velocity. The flag makes the next driven step
// skip gravity and jumping and drop its vertical offset, so the lift is not undone.
void CharacterMotor::Climb(float speed) {
    climb = true;
    if (CharacterController* cc = controller.Get())
        cc->transform().SetPosition(cc->transform().position() + Math::Up * (speed * world().deltaTime()));
}

// Clears only the requests; velocity, ground state and a jump in progress stay as they are.
void CharacterMotor::Reset() {
    inputJump = false;
    inputMoveDirection = Vector3(0);
}

// Clearing grounded makes the next step treat the character as airborne. On the ground the
// vertical speed is capped at zero, so an upward push would be lost.
void CharacterMotor::SetVelocitys(const Vector3& velocity) {
    grounded = false;
    movement.velocity = velocity;
    movement.frameVelocity = Vector3(0);
    world().SendMessage(gameObject(), "OnExternalVelocity");
}

void CharacterMotor::FixedUpdate() {
    const float dt = world().deltaTime();
    if (movingPlatform.enabled) {
        if (GameObject* platform = movingPlatform.activePlatform.Get()) {
            const Matrix4 now = platform->transform().localToWorldMatrix();
            // The speed is the way the remembered point travelled between two fixed steps: 0.1 in
            // 0.02 s gives 5 per second. A newly adopted platform only has its matrix stored on
            // the first pass, so its speed is first measured on the second.
            if (!movingPlatform.newPlatform && dt > 0)
                movingPlatform.platformVelocity =
                    (Apply(now, movingPlatform.activeLocalPoint) - Apply(movingPlatform.lastMatrix, movingPlatform.activeLocalPoint)) / dt;
            movingPlatform.lastMatrix = now;
            movingPlatform.newPlatform = false;
        } else {
            movingPlatform.platformVelocity = Vector3(0);
        }
    }
    // The platform's speed above is measured in the fixed step in both modes; only the motor's own
    // step moves to Update.
    if (useFixedUpdate) MotorStep(dt);
}

void CharacterMotor::Update() {
    if (!useFixedUpdate) MotorStep(world().deltaTime());
}

void CharacterMotor::GroundTestWithoutDriving() {
    grounded = false;
    const CharacterController* cc = controller.Get();
    // Without a controller the ray starts at the object's position, as long as the body is tall.
    const ::MotorPreset shape = MovementIndex >= 0 && MovementIndex < static_cast<int>(MotorPreset.size())
                                    ? MotorPreset[static_cast<size_t>(MovementIndex)]
                                    : ::MotorPreset{};
    const Vector3 center = cc ? cc->center : Vector3(0);
    const float height = cc ? cc->height : shape.Height;
    const float stepOffset = cc ? cc->stepOffset : 0.0f;
    const Vector3 origin = transform().position() + center + Vector3(0, 0.01f, 0);
    RaycastHit hit;
    // The extra 0.01 makes up for the raised origin. With height 2 and step offset 0.3 the ray is
    // 1.31 long and ends 0.3 below the capsule's foot.
    if (!Physics::Raycast(origin, -Math::Up, hit, 0.5f * height + stepOffset + 0.01f, LayerMask::GetMask(layerMask),
                          QueryTriggerInteraction::Ignore))
        return;
    // A hit within the character's own hierarchy is not ground.
    if (&hit.collider->transform().root() != &transform().root()) grounded = true;
}

void CharacterMotor::MotorStep(float dt) {
    // Written as a negation so that a NaN duration is turned away along with zero and negative
    // ones; the achieved velocity is later divided by dt.
    if (!(dt > 0)) return;
    CharacterController* cc = controller.Get();
    const bool usable = cc && cc->gameObject().activeInHierarchy() && cc->enabled();

    // 1. The capsule of the current body state.
    if (usable && MovementIndex >= 0 && MovementIndex < static_cast<int>(MotorPreset.size())) {
        // Done even where the motor does not drive, because the ground ray takes its length from
        // the controller's height.
        const ::MotorPreset& p = MotorPreset[static_cast<size_t>(MovementIndex)];
        cc->SetHeight(p.Height);
        cc->SetCenter(p.Center);
        cc->SetRadius(p.Redius);
    }
    // 2. Not driving here: only the ground test.
    if (!isEnabled) {
        GroundTestWithoutDriving();
        return;
    }
    // 3.
    if (!usable) return;
    Transform& t = transform();

    // 4.
    Vector3 velocity = movement.velocity;
    // Input comes first because it caps or clears the vertical speed; a jump added before it would
    // be lost.
    velocity = ApplyInputVelocityChange(velocity, dt);
    velocity = ApplyGravityAndJumping(velocity, dt);

    // 5. Ride the platform.
    // Ground that has not moved since the point was taken carries nothing: the round trip
    // through its transform would only leave crumbs of float precision to sweep.
    if (MoveWithPlatform() &&
        movingPlatform.activePlatform->transform().localToWorldMatrix() != movingPlatform.activeMatrix) {
        GameObject& platform = *movingPlatform.activePlatform.Get();
        // The local point is put through the platform's present transform; its distance from the
        // old world position is how far the platform carried the character.
        const Vector3 d = platform.transform().TransformPoint(movingPlatform.activeLocalPoint) - movingPlatform.activeGlobalPoint;
        if (Math::SqrMagnitude(d) > 1e-12f) cc->Move(d);
        if (movingPlatform.activePlatform) {
            // The rotation the platform made since the last step. Only its yaw is taken over, so a
            // tilting platform does not tip the character.
            const Quaternion r = (movingPlatform.activePlatform->transform().rotation() * movingPlatform.activeLocalRotation) *
                                 glm::inverse(movingPlatform.activeGlobalRotation);
            const float yaw = Math::EulerAngles(r).y;
            if (yaw != 0) t.Rotate({0, yaw, 0});
        }
    }

    // 6. The offset; a grounded character is pushed down to hug steps and slopes going down.
    const Vector3 p0 = t.position();
    Vector3 offset = velocity * dt;
    // At least the step offset, or the horizontal distance if that is longer, which follows
    // downhill slopes of up to 45°. With step offset 0.3, a move of 0.1 is pushed down 0.3 and a
    // move of 0.5 is pushed down 0.5.
    const float push = std::max(cc->stepOffset, Math::Magnitude(Horizontal(offset)));
    if (grounded) offset.y -= push;

    // 7. On a ladder.
    if (climb) {
        // Height on a ladder comes from Climb alone. A velocity against the facing direction also
        // loses its horizontal part, unless a ground contact has been reported since the flag was
        // last cleared.
        offset.y = 0;
        if (Math::Dot(t.forward(), Math::Normalized(velocity)) < 0 && !ongroundtest) offset.x = offset.z = 0;
    }

    // 8. Move; the contacts run OnControllerColliderHit. At rest, the last step's contact stands.
    const bool still = grounded && !climb && Horizontal(offset) == Vector3(0);
    const Vector3 shape(cc->height, cc->radius, cc->center.y);
    // The real move sets the counter to 1 and four skipped steps raise it to 5, which forces the
    // next real move. Position and capsule are compared exactly, so any displacement or change of
    // body state ends the rest at once.
    if (still && restSteps_ > 0 && restSteps_ < kRestRecheckSteps && p0 == restPosition_ && shape == restShape_) {
        ++restSteps_;
        groundNormal = lastGroundNormal;
        ongroundtest = true;
    } else {
        // OnControllerColliderHit accepts only a normal more upright than the current one, so a
        // leftover normal of level ground would reject every contact of this move. Until here the
        // old normal was still needed for the velocity.
        movingPlatform.hitPlatform.Reset();
        groundNormal = Vector3(0);
        movement.collisionFlags = cc->Move(offset);
        // Updated only after the move, because the contact callback compares new contacts with
        // those of the previous move.
        movement.lastHitPoint = movement.hitPoint;
        lastGroundNormal = groundNormal;
        const bool rests = still && t.position() == p0 && groundNormal.y > 0.01f &&
                           HasFlag(movement.collisionFlags, CollisionFlags::Below);
        restSteps_ = rests ? 1 : 0;
        restPosition_ = t.position();
        restShape_ = shape;
    }

    // 9. A new platform.
    if (movingPlatform.enabled && movingPlatform.hitPlatform && movingPlatform.activePlatform != movingPlatform.hitPlatform) {
        movingPlatform.activePlatform = movingPlatform.hitPlatform;
        movingPlatform.lastMatrix = movingPlatform.activePlatform->transform().localToWorldMatrix();
        movingPlatform.newPlatform = true;
    }

    // 10. The velocity achieved: collisions never add horizontal speed, blocked movement loses it.
    const Vector3 h = Horizontal(velocity);
    // The start point was taken after the platform ride, so the distance carried does not count as
    // the character's own speed.
    movement.velocity = (t.position() - p0) / dt;
    if (h == Vector3(0)) {
        movement.velocity = Vector3(0, movement.velocity.y, 0);
    } else {
        // The share of the requested horizontal speed that was achieved along its direction: 3 out
        // of 5 gives 0.6, and being thrown back gives 0 after the clamp. The result keeps the
        // requested direction.
        const float f = Math::Dot(Horizontal(movement.velocity), h) / Math::SqrMagnitude(h);
        movement.velocity = h * Math::Clamp01(f) + Vector3(0, movement.velocity.y, 0);
    }

    // 11.
    if (movement.velocity.y < velocity.y - 0.001f) {
        // The push of step 6 shows up here as speed: 0.3 down in 0.02 s reads as -15. Restoring
        // the requested value keeps it from turning into falling speed.
        if (movement.velocity.y < 0) movement.velocity.y = velocity.y;  // a downward shove is ignored
        else jumping.holdingJumpButton = false;                         // the head hit something
    }

    // 12. Leaving and reaching the ground.
    const bool groundTest = groundNormal.y > 0.01f;
    const bool transfer = movingPlatform.movementTransfer == MovementTransferOnJump::InitTransfer ||
                          movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer;
    // A jump has already cleared grounded and added the platform's velocity itself, so this
    // branch, meant for walking off an edge, does not add it a second time.
    if (grounded && !groundTest) {
        grounded = false;
        if (movingPlatform.enabled && transfer) {
            movement.frameVelocity = movingPlatform.platformVelocity;
            movement.velocity += movingPlatform.platformVelocity;
        }
        world().SendMessage(gameObject(), "OnFall");
        // Gives back the height taken by the push of step 6, so that a walk off an edge starts
        // without a sudden drop.
        t.SetPosition(t.position() + Math::Up * push);
    } else if (!grounded && groundTest) {
        // The state changes before the message goes out, so a receiver that reads grounded or
        // IsJumping finds the landed values.
        grounded = true;
        jumping.jumping = false;
        world().SendMessage(gameObject(), "OnLand");
    }

    // 13. The point of the platform the character stands on, for the next step.
    if (MoveWithPlatform()) {
        Transform& platform = movingPlatform.activePlatform->transform();
        // The centre of the capsule's lower sphere: centre height 1, height 2 and radius 0.5 give
        // a point 0.5 above the position.
        movingPlatform.activeGlobalPoint = t.position() + Math::Up * (cc->center.y - 0.5f * cc->height + cc->radius);
        movingPlatform.activeLocalPoint = platform.InverseTransformPoint(movingPlatform.activeGlobalPoint);
        // Step 5 compares this matrix with the current one to tell whether the platform has moved
        // at all.
        movingPlatform.activeMatrix = platform.localToWorldMatrix();
        movingPlatform.activeGlobalRotation = t.rotation();
        movingPlatform.activeLocalRotation = glm::inverse(platform.rotation()) * movingPlatform.activeGlobalRotation;
    }

    // 14.
    ongroundtest = false;
    climb = false;
}

void CharacterMotor::OnControllerColliderHit(const ControllerColliderHit& hit) {
    // Only contacts met while moving down count, and the most upright normal wins: after 0.7 a
    // normal of 1.0 replaces it, and a later 0.9 is ignored.
    if (!(hit.normal.y > 0 && hit.normal.y > groundNormal.y && hit.moveDirection.y < 0)) return;
    // Sliding along the same edge keeps the ground normal steady.
    if (Math::SqrMagnitude(hit.point - movement.lastHitPoint) > 0.001f || lastGroundNormal == Vector3(0))
        groundNormal = hit.normal;
    else
        groundNormal = lastGroundNormal;
    // Whatever is stood on becomes the platform, static ground included; it carries nothing while
    // its matrix stays the same.
    movingPlatform.hitPlatform.Reset(hit.collider ? &hit.collider->gameObject() : nullptr);
    movement.hitPoint = hit.point;
    // Ground contact ends the momentum that was taken along from a platform.
    movement.frameVelocity = Vector3(0);
    ongroundtest = true;
}

// Moves the velocity towards what the input asks for, within the acceleration limit. The result is
// only a request: MotorStep still applies gravity and jumping and then lets collisions decide.
Vector3 CharacterMotor::ApplyInputVelocityChange(Vector3 velocity, float dt) {
    if (!canControl) inputMoveDirection = Vector3(0);

    Vector3 desired;
    if (grounded && TooSteep()) {
        // Downhill, steered a little by the input.
        const Vector3 n = Math::Normalized(Horizontal(groundNormal));
        // The horizontal part of the normal points downhill. Splitting the input along it lets
        // speedControl scale the downhill part and sidewaysControl the rest; with no input the
        // result is slidingSpeed straight down the slope.
        const Vector3 along = n * Math::Dot(inputMoveDirection, n);
        desired = (n + along * sliding.speedControl + (inputMoveDirection - along) * sliding.sidewaysControl) * sliding.slidingSpeed;
    } else {
        desired = GetDesiredHorizontalVelocity();
    }
    if (movingPlatform.enabled && movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer) {
        desired += movement.frameVelocity * 10.0f;
        desired.y = 0;
    }
    // On the ground the request follows the slope. In the air the vertical part is cleared,
    // because ApplyGravityAndJumping rebuilds it from movement.velocity.
    if (grounded) desired = AdjustGroundVelocityToNormal(desired, groundNormal);
    else velocity.y = 0;

    // With the default limits and a step of 0.02 s the change is at most 0.6 on the ground and 0.4
    // in the air.
    const float maxChange = (grounded ? maxGroundAcceleration : maxAirAcceleration) * dt;
    Vector3 change = desired - velocity;
    if (Math::SqrMagnitude(change) > maxChange * maxChange) change = Math::Normalized(change) * maxChange;
    // A turn of more than about 26° (or a start or stop: zero has no direction) goes half-way at once.
    if (Math::Dot(Math::Normalized(desired), Math::Normalized(velocity)) < 0.9f) velocity = (velocity + desired) * 0.5f;
    if (grounded || canControl) {
        // The limited change was measured before the halving and is added after it: from rest
        // towards 5 with a limit of 0.6, the first step gives 2.5 + 0.6 = 3.1.
        velocity += change;
        if (grounded) velocity.y = std::min(velocity.y, 0.0f);
    }
    return velocity;
}

// Sets the vertical speed and starts jumps. It runs before the move, so grounded still describes
// the previous step until a jump clears it.
Vector3 CharacterMotor::ApplyGravityAndJumping(Vector3 velocity, float dt) {
    if (climb) return velocity;
    const double now = world().time();
    if (!inputJump || !canControl) {
        jumping.holdingJumpButton = false;
        // A negative time means that no press is waiting.
        jumping.lastButtonDownTime = -100;
    }
    // A held button keeps the time of its first press: pressed 0.1 s before landing it still
    // jumps, pressed 0.3 s before it does not.
    if (inputJump && jumping.lastButtonDownTime < 0 && canControl) jumping.lastButtonDownTime = now;

    if (grounded) {
        velocity.y = std::min(0.0f, velocity.y) - gravity * dt;
    } else {
        // Gravity pulls twice as hard in the air; a held jump counters half of it for a while.
        velocity.y = movement.velocity.y - 2.0f * gravity * dt;
        // Sets how long holding the button helps: base height 1 and gravity 10 give a speed of
        // about 4.47, so an extra height of 2 lasts about 0.45 s. A zero speed is ruled out before
        // the division.
        const float jumpSpeed = CalculateJumpVerticalSpeed(jumping.baseHeight);
        if (jumping.jumping && jumping.holdingJumpButton && jumpSpeed > 0 &&
            now < jumping.lastStartTime + jumping.extraHeight / jumpSpeed)
            velocity += jumping.jumpDir * gravity * dt;
        velocity.y = std::max(velocity.y, -maxFallSpeed);
    }

    if (grounded) {
        if (jumping.enabled && canControl && now - jumping.lastButtonDownTime < kJumpBuffer) {
            grounded = false;
            jumping.jumping = true;
            jumping.lastStartTime = now;
            jumping.lastButtonDownTime = -100;
            jumping.holdingJumpButton = true;
            // An amount of 0 jumps straight up and 1 jumps along the ground normal; steep ground
            // has its own amount.
            jumping.jumpDir = SlerpDirection(Math::Up, GroundNormalOrUp(),
                                             TooSteep() ? jumping.steepPerpAmount : jumping.perpAmount);
            // Drops the gravity added just above, so the jump starts with its full speed.
            velocity.y = 0;
            velocity += jumping.jumpDir * CalculateJumpVerticalSpeed(jumping.baseHeight);
            if (movingPlatform.enabled && (movingPlatform.movementTransfer == MovementTransferOnJump::InitTransfer ||
                                           movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer)) {
                movement.frameVelocity = movingPlatform.platformVelocity;
                velocity += movingPlatform.platformVelocity;
            }
            world().SendMessage(gameObject(), "OnJump");
        } else {
            jumping.holdingJumpButton = false;
        }
    }
    return velocity;
}

Vector3 CharacterMotor::GetDesiredHorizontalVelocity() const {
    // The speed limits belong to the body's own axes, so the request is turned into local space
    // first and back at the end. Its length is kept: half an input gives half the speed.
    const Vector3 local = transform().InverseTransformDirection(inputMoveDirection);
    float speed = MaxSpeedInDirection(local);
    if (grounded) {
        // The vertical part of last step's direction is the sine of the slope angle, positive
        // uphill: 0.5 means 30°. The clamp keeps rounding errors out of the arcsine.
        const float sine = Math::Clamp(Math::Normalized(movement.velocity).y, -1.0f, 1.0f);
        speed *= slopeSpeedMultiplier.Evaluate(std::asin(sine) * Math::Rad2Deg);
    }
    return transform().TransformDirection(local * speed);
}

float CharacterMotor::MaxSpeedInDirection(const Vector3& d) const {
    if (d == Vector3(0)) return 0;
    // An ellipse: `along` (forward or backward) on the body's axis, `across` sideways, both
    // scaled once by the boost, so a boost speeds every direction alike. The plain form
    // normalizes (d.x, d.z / z) with z = along / across and scales back; this is the same
    // ellipse radius without dividing by either speed.
    const float b = boostMults;
    const float along = (d.z > 0 ? maxForwardSpeed : maxBackwardsSpeed) * b;
    const float across = maxSidewaysSpeed * b;
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    // A purely vertical request has no horizontal direction and gets no speed.
    if (!(length > 0)) return 0;
    const float denominator = std::sqrt(d.x * along * d.x * along + d.z * across * d.z * across);
    // A degenerate ellipse (a zero maximum): its limit, the speed of the axis moved along.
    if (!(denominator > 1e-12f)) return d.x == 0 ? along : (d.z == 0 ? across : 0.0f);
    // The length of d cancels out. With 5 forward and 3 sideways, a pure sidestep gives 3 and an
    // even diagonal about 3.64.
    return along * across * length / denominator;
}

Vector3 CharacterMotor::AdjustGroundVelocityToNormal(const Vector3& hVelocity, const Vector3& normal) {
    // No contact yet (a zero normal, as on the first step after a spawn or a reset) is level
    // ground: otherwise the cross product is zero and the step from rest asks for no speed.
    const Vector3 ground = normal == Vector3(0) ? Math::Up : normal;
    // The first cross product is level and at right angles to the motion; crossing it with the
    // normal gives a direction within the ground that keeps the heading seen from above. A speed
    // of 5 up a 30° slope becomes about 4.33 horizontal and 2.5 vertical.
    const Vector3 sideways = Math::Cross(Math::Up, hVelocity);
    return Math::Normalized(Math::Cross(sideways, ground)) * Math::Magnitude(hVelocity);
}

Vector3 CharacterMotor::GroundNormalOrUp() const { return groundNormal == Vector3(0) ? Math::Up : groundNormal; }

bool CharacterMotor::TooSteep() const {
    const CharacterController* cc = controller.Get();
    if (!cc) return false;
    // The normal's height is the cosine of the slope. With a limit of 45° the threshold is about
    // 0.707, so 0.6 is too steep; a slope exactly at the limit counts as too steep as well.
    return GroundNormalOrUp().y <= std::cos(cc->slopeLimit * Math::Deg2Rad);
}

bool CharacterMotor::MoveWithPlatform() const {
    // PermaLocked keeps the character tied to its platform in the air too; the other modes need
    // ground contact.
    return movingPlatform.enabled && (grounded || movingPlatform.movementTransfer == MovementTransferOnJump::PermaLocked) &&
           movingPlatform.activePlatform;
}

float CharacterMotor::CalculateJumpVerticalSpeed(float targetJumpHeight) const {
    // The start speed that reaches the height under single gravity: 1.25 at gravity 10 gives 5. A
    // negative product counts as zero, which keeps the root from yielding NaN.
    return std::sqrt(std::max(0.0f, 2.0f * targetJumpHeight * gravity));
}

KORVO_COMPONENT(CharacterMotor, Field("canControl", &CharacterMotor::canControl), Field("isEnabled", &CharacterMotor::isEnabled),
                Field("boostMults", &CharacterMotor::boostMults), Field("maxForwardSpeed", &CharacterMotor::maxForwardSpeed),
                Field("maxSidewaysSpeed", &CharacterMotor::maxSidewaysSpeed),
                Field("maxBackwardsSpeed", &CharacterMotor::maxBackwardsSpeed), Field("MotorPreset", &CharacterMotor::MotorPreset),
                Field("MovementIndex", &CharacterMotor::MovementIndex), Field("useFixedUpdate", &CharacterMotor::useFixedUpdate),
                Field("slopeSpeedMultiplier", &CharacterMotor::slopeSpeedMultiplier),
                Field("maxGroundAcceleration", &CharacterMotor::maxGroundAcceleration),
                Field("maxAirAcceleration", &CharacterMotor::maxAirAcceleration), Field("gravity", &CharacterMotor::gravity),
                Field("maxFallSpeed", &CharacterMotor::maxFallSpeed), Field("jumping", &CharacterMotor::jumping),
                Field("movingPlatform", &CharacterMotor::movingPlatform), Field("sliding", &CharacterMotor::sliding),
                Field("layerMask", &CharacterMotor::layerMask))
