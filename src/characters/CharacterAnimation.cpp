/*
 * Turns the camera pitch on the controlling machine into an upper-chest rotation and shares that
 * pitch with the other machines through cameraRotationSync. Update works out UpperBodyRotation, at
 * once from the camera or eased towards the synced pitch, and OnAnimatorIK copies it to the bone.
 * Start has to find the animator and the character first, as Update returns without them.
 */
#include "characters/CharacterAnimation.h"

#include <cmath>

#include "characters/CharacterSystem.h"
#include "platform/anim/Animator.h"
#include "platform/render/Camera.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// An angle in [0, 360) as a signed angle in (-180, 180].
float Signed(float degrees) { return degrees > 180.0f ? degrees - 360.0f : degrees; }

}  // namespace

void CharacterAnimation::Start() {
    animator.Reset(GetComponent<Animator>());
    character.Reset(GetComponent<CharacterSystem>());
    if (!headCamera)
        if (Camera* camera = gameObject().GetComponentInChildren<Camera>(true)) headCamera.Reset(&camera->gameObject());
}

Quaternion CharacterAnimation::Aim(const Quaternion& from, float pitch) const {
    Vector3 a = Math::EulerAngles(from) + Offset;
    const int axis = static_cast<int>(Axis);
    // This replaces the sum from above on the chosen axis, so the angle that came in there is
    // dropped: pitch 30 with Speed -1 and Offset 5 gives -25.
    a[axis] = Speed * pitch + Offset[axis];
    return Math::Euler(a);
}

void CharacterAnimation::Update() {
    CharacterSystem* body = character.Get();
    if (!animator || !body) return;
    if (body->IsLocalControl()) {
        UpperBodyRotation = Math::Identity();
        float pitch = headCamera ? Signed(headCamera->transform().localEulerAngles().x) : 0.0f;
        // The body state's twist is added before sending, so the synced pitch already holds it: 10
        // degrees with an offset of -90 travels as -80.
        if (body->MovementIndex.Get() < body->MovementPreset.size())
            pitch += body->MovementPreset[body->MovementIndex.Get()].UpperChestOffset;
        UpperBodyRotation = Aim(UpperBodyRotation, pitch);
        const double now = world().time();
        const float rate = body->currentSendingRate;
        if (rate > 0.0f && now > timeTmpsending + 1.0 / rate) {
            Send(&CharacterAnimation::CmdCameraUpdate, pitch);
            timeTmpsending = now;
        }
        return;
    }
    // The remote upper body is for watching: a dedicated server skips it.
    if (const NetworkIdentity* id = identity(); id && id->isServer && !id->isClient) return;
    // The share turned grows with the frame time: 1/60 s gives 0.5, and from 1/30 s on the clamp
    // makes it the whole way.
    UpperBodyRotation = Math::Slerp(UpperBodyRotation, Aim(UpperBodyRotation, cameraRotationSync.Get()),
                                    Math::Clamp01(world().deltaTime() * 30.0f));
}

void CharacterAnimation::CmdCameraUpdate(float camRotaion) {
    if (!std::isfinite(camRotaion) || !limit_.Allow(world().time())) return;
    cameraRotationSync = camRotaion;
}

void CharacterAnimation::OnAnimatorIK(int) {
    if (Animator* a = animator.Get()) a->SetBoneLocalRotation(UpperChest, UpperBodyRotation);
}

KORVO_ENUM(BlendAxis, {"X", 0}, {"Y", 1}, {"Z", 2})
KORVO_COMPONENT(CharacterAnimation, Base<NetworkBehaviour>(), Field("UpperChest", &CharacterAnimation::UpperChest),
                Field("headCamera", &CharacterAnimation::headCamera), Field("Axis", &CharacterAnimation::Axis),
                Field("Offset", &CharacterAnimation::Offset), Field("Speed", &CharacterAnimation::Speed),
                Message("OnAnimatorIK", &CharacterAnimation::OnAnimatorIK))
KORVO_NETWORK(CharacterAnimation, NetCommand(&CharacterAnimation::CmdCameraUpdate, "CmdCameraUpdate", Accept::FromOwner))
