#pragma once
// Upper-body aiming that other machines see: the owner turns the upper chest with its camera
// pitch and reports the pitch at the character's adaptive rate; other machines ease the bone
// towards the reported pitch. The bone is set in the animation's inverse-kinematics pass.

#include <cstdint>

#include "characters/BlendAxis.h"
#include "characters/CommandRateLimit.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/FieldCodec.h"

class Animator;
class CharacterSystem;

class CharacterAnimation : public NetworkBehaviour {
public:
    Ref<Animator> animator;
    int UpperChest = 54;  // humanoid bone id of the upper chest
    Ref<GameObject> headCamera;  // gives the aiming pitch; found among the descendants when unset
    Quaternion UpperBodyRotation{1, 0, 0, 0};
    BlendAxis Axis = BlendAxis::Z;
    Vector3 Offset{0};
    float Speed = -1.0f;
    Ref<CharacterSystem> character;
    SyncVar<float> cameraRotationSync{this, 0x01, 0.0f};
    double timeTmpsending = 0.0;

    // Rate-limited; a non-finite pitch is refused.
    void CmdCameraUpdate(float camRotaion);
    // "OnAnimatorIK": the upper chest takes UpperBodyRotation.
    void OnAnimatorIK(int layer);

protected:
    void Start() override;
    void Update() override;

private:
    Quaternion Aim(const Quaternion& from, float pitch) const;
    CommandRateLimit limit_{20.0f, 20.0f};
};
