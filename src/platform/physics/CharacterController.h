#pragma once
// The capsule collider controller: an upright capsule (`height` end to end, `radius`, around
// `center`) that moves only when told, by collide-and-slide on Bullet convex sweeps.
//
// Move(offset) runs three passes: up (the offset's upward part), sideways (sliding along what
// it meets, several iterations; ground steeper than `slopeLimit` degrees blocks like a wall),
// and down (the offset's downward part). When the sideways pass is blocked and the last move
// ended on ground, the move is tried again lifted by `stepOffset` (and lowered by as much in
// the down pass); that try is kept when it gets further and lands on walkable ground no
// higher than the step. The capsule keeps `skinWidth` away from surfaces, and a
// capsule that starts inside something is pushed out first (out of the terrain only when it
// did not start where its last move left it: terrains never move). After the move every contact of
// it is delivered to OnControllerColliderHit of every component of the object; the returned
// flags say where the capsule was touched.
//
// The capsule ignores triggers and the colliders of its own object and its descendants (the
// character's hitboxes). Other things see it as a kinematic capsule: it blocks dynamic
// bodies, triggers report it, rays hit it. The fields are read when it enters the physics
// world; change height, radius and center at run time through the setters.

#include <cstdint>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/CollisionFlags.h"
#include "platform/physics/ControllerColliderHit.h"
#include "platform/physics/RaycastHit.h"

class CharacterController : public Collider {
public:
    float height = 2.0f;
    float radius = 0.5f;
    float stepOffset = 0.3f;   // metres
    float slopeLimit = 45.0f;  // degrees
    float skinWidth = 0.02f;   // metres
    float minMoveDistance = 0.0f;  // shorter moves are ignored

    Kind kind() const override { return Kind::Controller; }

    // Nothing (None) while the controller is disabled, its object inactive, or for a
    // non-finite offset; a Move from inside a contact callback of the same controller is
    // refused with a logged error.
    CollisionFlags Move(const Vector3& offset);

    bool isGrounded() const { return HasFlag(flags_, CollisionFlags::Below); }
    CollisionFlags collisionFlags() const { return flags_; }
    // Displacement of the last Move divided by the step duration at that time.
    Vector3 velocity() const { return velocity_; }

    void SetHeight(float newHeight);
    void SetRadius(float newRadius);

    // The capsule in the world: the object's scale applied, the centre placed by the transform.
    float WorldRadius() const;
    float WorldHeight() const;
    Vector3 WorldCenter() const;

private:
    // The first contact moving from `from` to `to`, looking `beyond` metres further.
    bool Sweep(const Vector3& from, const Vector3& to, float beyond, RaycastHit& hit) const;
    // Whether a contact below the capsule is ground it may stand on, and that ground's height;
    // on an edge it takes the normal of the surface beside the contact into `hit`.
    bool Walkable(RaycastHit& hit, const Vector3& capsuleCenter, float& surfaceHeight) const;
    void Touch(const RaycastHit& hit, float travelled);
    Vector3 SlideSideways(Vector3 position, Vector3 motion, float& travelled);
    Vector3 Attempt(const Vector3& start, const Vector3& offset, float step, bool& stepRefused);

    CollisionFlags flags_ = CollisionFlags::None;
    CollisionFlags moveFlags_ = CollisionFlags::None;
    Vector3 velocity_{0};
    Vector3 moveDirection_{0};
    float footStart_ = 0;  // height of the capsule's bottom when the current move began
    // Where the last move left the capsule's centre, and the capsule's size then: a move that
    // starts there needs no push out of the terrain, which that move's sweeps kept it clear of.
    Vector3 lastEnd_{0};
    float lastRadius_ = -1, lastHeight_ = -1;
    std::uint64_t lastStaticGeneration_ = ~std::uint64_t{0};  // the static world at the last move's end
    bool moving_ = false;
    std::vector<ControllerColliderHit> hits_;
};
