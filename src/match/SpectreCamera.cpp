/*
 * Follows a target for spectators: each frame it finds the point to look at, turns part of the way
 * towards it and then sits at a fixed offset from it. Start registers the camera with the player
 * manager and caches the audio listener, which Active later switches together with the camera. The
 * target arrives through messages, and without one the camera keeps its place.
 */
#include "match/SpectreCamera.h"

#include "core/Korvo.h"
#include "match/PlayerManager.h"
#include "characters/RagdollReplace.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"

void SpectreCamera::Start() {
    if (PlayerManager* players = Korvo::playerManager().Get()) players->Spectre.Reset(this);
    LookAtPosition = transform().forward() * 10.0f;
    audioListener.Reset(gameObject().GetComponentByTypeName("AudioListener"));
}

void SpectreCamera::Active(bool active) {
    if (Component* camera = gameObject().GetComponentByTypeName("Camera")) camera->SetEnabled(active);
    if (Component* listener = audioListener.Get()) listener->SetEnabled(active);
}

void SpectreCamera::Update() {
    lookAtSomething = false;
    if (GameObject* target = LookAtObject.Get()) {
        lookAtSomething = true;
        // Once the target is known to have a ragdoll, this step is skipped, because the body's own
        // position no longer says where the ragdoll lies.
        if (!useragdoll) LookAtPosition = target->transform().position();
        if (auto* ragdoll = target->GetComponent<RagdollReplace>()) {
            useragdoll = true;
            GameObject* root = ragdoll->RootRagdoll.Get();
            LookAtPosition = root ? root->transform().position() : target->transform().position();
        }
    }
    if (!lookAtSomething) return;
    const Vector3 towards = LookAtPosition - transform().position();
    // A direction of almost no length cannot be normalized, so the rotation is then left as it is.
    if (Math::Magnitude(towards) > 1e-4f) {
        const Quaternion look = Math::LookRotation(Math::Normalized(towards));
        // The share of the turn made this frame: 0.02 s gives 0.2, and from 0.1 s on it is capped
        // at 1 so the turn cannot overshoot.
        const float t = std::min(1.0f, 10.0f * world().deltaTime());
        transform().SetRotation(Math::Slerp(transform().rotation(), look, t));
    }
    transform().SetPosition(LookAtPosition + PositionOffset);
}

KORVO_COMPONENT(SpectreCamera, Field("PositionOffset", &SpectreCamera::PositionOffset),
                Message("LookingAtObject", &SpectreCamera::LookingAtObject),
                Message("LookingAt", &SpectreCamera::LookingAt), Message("Active", &SpectreCamera::Active))
