#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/log/Log.h"
#include "platform/physics/BulletWorld.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {
constexpr int kSlideIterations = 5;
constexpr int kPushOutIterations = 4;
constexpr float kProbeNudge = 0.01f;
constexpr float kProbeHeight = 0.05f;
}  // namespace

void CharacterController::SetHeight(float newHeight) {
    if (height == newHeight) return;
    height = newHeight;
    ShapeChanged();
}

void CharacterController::SetRadius(float newRadius) {
    if (radius == newRadius) return;
    radius = newRadius;
    ShapeChanged();
}

float CharacterController::WorldRadius() const {
    const Vector3 s = glm::abs(transform().lossyScale());
    return std::max(1e-4f, std::abs(radius) * std::max(s.x, s.z));
}

float CharacterController::WorldHeight() const {
    return std::max(std::abs(height) * std::abs(transform().lossyScale().y), 2.0f * WorldRadius());
}

Vector3 CharacterController::WorldCenter() const {
    const Transform& t = transform();
    return t.position() + t.rotation() * (t.lossyScale() * center);
}

bool CharacterController::Sweep(const Vector3& from, const Vector3& to, float beyond, RaycastHit& hit) const {
    const Vector3 dir = Math::Normalized(to - from);
    return physics()->bullet().SweepCapsule(from, to + dir * beyond, WorldRadius(), WorldHeight(), *Record(), hit);
}

bool CharacterController::Walkable(RaycastHit& hit, const Vector3& capsuleCenter, float& surfaceHeight) const {
    const float limit = std::cos(Math::Clamp(slopeLimit, 0.0f, 90.0f) * Math::Deg2Rad);
    surfaceHeight = hit.point.y;
    if (hit.normal.y >= limit - 1e-4f) return true;
    if (hit.normal.y <= 0) return false;
    // On an edge the contact normal leans over; the surface next to the contact, on the side
    // away from the capsule's axis, says whether the capsule stands on something walkable.
    Vector3 away = hit.point - capsuleCenter;
    away.y = 0;
    away = Math::Normalized(away);
    Vector3 point, surface;
    if (!physics()->bullet().ProbeSurface(hit.point + away * kProbeNudge + Math::Up * kProbeHeight, 2.0f * kProbeHeight,
                                          *Record(), point, surface))
        return false;
    if (surface.y < limit - 1e-4f) return false;
    hit.normal = surface;
    surfaceHeight = point.y;
    return true;
}

void CharacterController::Touch(const RaycastHit& hit, float travelled) {
    // A sleeping body that a character walks into wakes, so the character's capsule pushes it
    // as it would an awake one (a parked car is not a wall).
    if (Rigidbody* body = hit.collider ? hit.collider->attachedRigidbody() : nullptr; body && body->IsSleeping())
        body->WakeUp();
    ControllerColliderHit h;
    h.controller = this;
    h.collider = hit.collider;
    h.point = hit.point;
    h.normal = hit.normal;
    h.moveDirection = moveDirection_;
    h.moveLength = travelled;
    hits_.push_back(h);
}

Vector3 CharacterController::SlideSideways(Vector3 position, Vector3 motion, float& travelled) {
    const float skin = std::max(0.0f, skinWidth);
    const float limit = std::cos(Math::Clamp(slopeLimit, 0.0f, 90.0f) * Math::Deg2Rad);
    const Vector3 original = motion;
    for (int i = 0; i < kSlideIterations; ++i) {
        const float length = Math::Magnitude(motion);
        if (length < 1e-6f) break;
        RaycastHit hit;
        // Swept one skin further, so that a move ending within the skin of a surface sees it.
        if (!Sweep(position, position + motion, skin, hit)) {
            position += motion;
            travelled += length;
            break;
        }
        // Stop a skin short of the surface, measured along its normal.
        const float approach = std::max(0.1f, -Math::Dot(motion / length, hit.normal));
        const float moved = Math::Clamp(hit.distance - skin / approach, 0.0f, length);
        position += motion * (moved / length);
        travelled += moved;
        Touch(hit, travelled);
        motion *= 1.0f - moved / length;
        Vector3 n = hit.normal;
        // Ground the capsule may walk up: not too steep, and (an edge looks like a slope to a
        // capsule) no higher above its feet than a step.
        if (n.y >= limit - 1e-4f && n.y > 0.05f && hit.point.y <= footStart_ + std::max(0.0f, stepOffset) + 1e-3f) {
            // Walkable ground met sideways: go on up along it, keeping the horizontal progress.
            moveFlags_ |= CollisionFlags::Below;
            motion.y = -(n.x * motion.x + n.z * motion.z) / n.y;
        } else {
            moveFlags_ |= CollisionFlags::Sides;
            // Walls and ground too steep to climb stop the motion as a vertical wall would.
            n.y = 0;
            n = Math::Normalized(n);
            if (n == Vector3(0)) break;
            motion -= n * Math::Dot(motion, n);
        }
        if (Math::Dot(motion, original) <= 0) break;  // never slide back the way it came
    }
    return position;
}

Vector3 CharacterController::Attempt(const Vector3& start, const Vector3& offset, float step, bool& stepRefused) {
    stepRefused = false;
    const float skin = std::max(0.0f, skinWidth);
    const float up = std::max(0.0f, offset.y);
    const float down = std::max(0.0f, -offset.y);
    const Vector3 side(offset.x, 0, offset.z);
    Vector3 position = start;
    float travelled = 0;
    float stepDone = 0;
    footStart_ = start.y - 0.5f * WorldHeight();

    if (up + step > 0) {
        const float want = up + step;
        float moved = want;
        RaycastHit hit;
        if (Sweep(position, position + Math::Up * want, skin, hit)) {
            moved = Math::Clamp(hit.distance - skin, 0.0f, want);
            Touch(hit, travelled + moved);
            if (moved < up) moveFlags_ |= CollisionFlags::Above;
        }
        position.y += moved;
        travelled += moved;
        stepDone = std::max(0.0f, moved - up);
    }

    if (Math::SqrMagnitude(side) > 0) position = SlideSideways(position, side, travelled);

    const float want = down + stepDone;
    if (want > 0) {
        RaycastHit hit;
        // Ground within one skin below the move's end is ground reached: the capsule settles
        // a skin above it, from above or below, so that it always stands at the same height.
        if (Sweep(position, position - Math::Up * want, 2.0f * skin, hit)) {
            const float moved = Math::Clamp(hit.distance - skin, -skin, want + skin);
            position.y -= moved;
            travelled += moved;
            float surfaceHeight = 0;
            const bool walkable = Walkable(hit, position, surfaceHeight);
            if (stepDone > 0 && (!walkable || surfaceHeight > footStart_ + stepOffset + 1e-3f)) {
                // The step would land on ground too steep to stand on, or on top of something
                // higher than a step (caught on its edge).
                stepRefused = true;
                return position;
            }
            Touch(hit, travelled);
            moveFlags_ |= CollisionFlags::Below;
        } else {
            position.y -= want;
            travelled += want;
        }
    }
    return position;
}

CollisionFlags CharacterController::Move(const Vector3& offset) {
    if (moving_) {
        Log::ErrorOnce("CharacterController.Move re-entered",
                       "CharacterController.Move called from a contact callback of the same controller on \"" +
                           gameObject().name() + "\"; the inner move was ignored");
        return CollisionFlags::None;
    }
    if (!isActiveAndEnabled() || !Record() || !physics()) return CollisionFlags::None;
    if (!Math::IsFinite(offset)) {
        Log::ErrorOnce("CharacterController.Move non-finite:" + std::to_string(GetInstanceID()),
                       "CharacterController.Move on \"" + gameObject().name() + "\" got a non-finite offset; ignored");
        return CollisionFlags::None;
    }
    const float length = Math::Magnitude(offset);
    if (length < minMoveDistance) return CollisionFlags::None;

    BulletWorld& bullet = physics()->bullet();
    bullet.EnsureSynced();
    hits_.clear();
    moveFlags_ = CollisionFlags::None;
    moveDirection_ = Math::Normalized(offset);

    Transform& t = transform();
    const Vector3 objectStart = t.position();
    const Vector3 centerStart = WorldCenter();
    Vector3 position = centerStart;
    // Where the last move left it, the capsule is clear of the terrain, and of every static
    // solid while none has come, moved or gone since: only what moves can have come into it.
    const bool clearOfTerrain = centerStart == lastEnd_ && WorldRadius() == lastRadius_ && WorldHeight() == lastHeight_;
    const bool clearOfStatic = clearOfTerrain && bullet.StaticGeneration() == lastStaticGeneration_;
    for (int i = 0; i < kPushOutIterations; ++i) {
        const Vector3 push = bullet.PenetrationPush(*this, position, clearOfTerrain && i == 0, clearOfStatic && i == 0);
        if (push == Vector3(0)) break;
        position += push;
    }

    // Plainly first; when something blocks the way sideways and the capsule stood on ground,
    // once more lifted by the step offset, kept when that gets further.
    bool stepRefused = false;
    Vector3 end = Attempt(position, offset, 0.0f, stepRefused);
    const Vector3 side(offset.x, 0, offset.z);
    const bool mayStep = stepOffset > 0 && Math::SqrMagnitude(side) > 0 && offset.y <= 0 &&
                         HasFlag(flags_, CollisionFlags::Below);
    if (mayStep && HasFlag(moveFlags_, CollisionFlags::Sides)) {
        const size_t plainHits = hits_.size();
        const CollisionFlags plainFlags = moveFlags_;
        moveFlags_ = CollisionFlags::None;
        const Vector3 stepped = Attempt(position, offset, stepOffset, stepRefused);
        if (!stepRefused && Math::Dot(stepped - end, side) > 1e-5f) {
            hits_.erase(hits_.begin(), hits_.begin() + static_cast<std::ptrdiff_t>(plainHits));
            end = stepped;
        } else {
            hits_.resize(plainHits);
            moveFlags_ = plainFlags;
        }
    }

    // The capsule and what sits below it are re-placed by the next query or step.
    t.SetPosition(objectStart + (end - centerStart));
    lastEnd_ = WorldCenter();
    lastRadius_ = WorldRadius();
    lastHeight_ = WorldHeight();
    lastStaticGeneration_ = bullet.StaticGeneration();
    const float dt = world().deltaTime() > 0 ? world().deltaTime() : world().fixedDeltaTime();
    velocity_ = (t.position() - objectStart) / dt;
    flags_ = moveFlags_;

    // Report after the move, so that handlers see where the capsule ended.
    moving_ = true;
    Ref<GameObject> self(&gameObject());
    for (size_t h = 0; h < hits_.size() && self; ++h) {
        Ref<Collider> touched(hits_[h].collider);
        const ControllerColliderHit hit = hits_[h];
        GameObject& object = gameObject();
        for (size_t i = 0; self && touched && i < object.components().size(); ++i) {
            Component* c = object.components()[i].get();
            if (c->IsBeingDestroyed()) continue;
            try {
                c->OnControllerColliderHit(hit);
            } catch (const std::exception& e) {
                Log::Exception("OnControllerColliderHit on \"" + object.name() + "\" threw: " + e.what());
            }
        }
    }
    moving_ = false;
    return flags_;
}

KORVO_COMPONENT(CharacterController, Base<Collider>(), Field("height", &CharacterController::height),
                Field("radius", &CharacterController::radius), Field("stepOffset", &CharacterController::stepOffset),
                Field("slopeLimit", &CharacterController::slopeLimit), Field("skinWidth", &CharacterController::skinWidth),
                Field("minMoveDistance", &CharacterController::minMoveDistance))
