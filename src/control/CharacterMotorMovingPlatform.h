#pragma once
// Moving-platform settings and state of the character motor.

#include "control/MovementTransferOnJump.h"
#include "platform/math/Math.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/GameObject.h"

struct CharacterMotorMovingPlatform {
    bool enabled = true;
    MovementTransferOnJump movementTransfer = MovementTransferOnJump::PermaTransfer;
    Ref<GameObject> hitPlatform;     // touched in this step
    Ref<GameObject> activePlatform;  // being ridden
    Vector3 activeLocalPoint{0};
    Vector3 activeGlobalPoint{0};
    Quaternion activeLocalRotation{1, 0, 0, 0};
    Quaternion activeGlobalRotation{1, 0, 0, 0};
    Matrix4 lastMatrix{1.0f};    // the platform's local-to-world matrix at the previous physics step
    Matrix4 activeMatrix{1.0f};  // the platform's local-to-world matrix when the active point was taken
    Vector3 platformVelocity{0};
    bool newPlatform = false;
};
KORVO_DECLARE_RECORD(CharacterMotorMovingPlatform);
