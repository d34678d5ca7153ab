#pragma once
// The player controller on every player character: turns the local player's intentions,
// fed by the input front ends (PlayerInputController, MobileController), into character
// actions. It acts only on the machine that controls the character and is not networked:
// whatever others must see goes through the character core, the vehicle seat and the
// skydiving component.
//
// Every frame (Update) it turns the body and pitches the first-person rig from the look
// input, with damping, recoil and the zoom's field of view; the body-state preset sets the
// pitch limits. Move() walks relative to the body's heading.
//
// Choices beyond the plain rules:
//   - the movement frame is the body's own heading (its turn), never the rig with its pitch
//     removed, so looking straight up or down neither stalls walking nor yields NaN;
//   - the turn wraps by whole turns (turn and target together), so it never drifts past
//     ±360 degrees and never snaps; ClampAngle wraps any angle into (-360, 360) first;
//   - the rig pitches from its own resting rotation, not the body's (which already turns it);
//   - each look input is used once (a stale one is not applied again), and non-finite
//     input is ignored.
//
// Named messages it answers (from the item in the hands, ladders, vehicles, templates):
//   "Zoom" (AimRequest)  toggle aiming with that field of view and item offset
//   "EndZoom"            end aiming: normal field of view, no offset
//   "Kick" (Vector2)     recoil of a shot (replaces the last one)
//   "Stun" (float), "Boost" (float), "HideGun" (bool), "Climb" (float), "FixedRotation"
//
// Index: fields · operations · shortcuts · look update.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class CharacterMotor;
class CharacterSystem;
class FPSItemEquipment;
class PlayerView;
struct AimRequest;

class FPSController : public Component {
public:
    // ---- Fields (declaration order) ----
    Ref<CharacterSystem> character;
    Ref<CharacterMotor> motor;
    Vector3 inputDirection{0};  // the last move input, before shaping (the ladder reads z)
    Vector2 mouseDirection{0};  // the last look input (x turn, y pitch), used once
    Ref<::PlayerView> PlayerView;
    float sensitivityXMult = 1.0f;
    float sensitivityYMult = 1.0f;
    float sensitivityX = 15.0f;
    float sensitivityY = 15.0f;
    float DampingSpeed = 300.0f;
    // The ranges the fields above are kept within (clamped every frame with a logged error).
    static constexpr float kMinSensitivity = 0.1f, kMaxSensitivity = 100.0f;
    static constexpr float kMinDampingSpeed = 0.5f, kMaxDampingSpeed = 1000.0f;
    float minimumX = -360.0f;
    float maximumX = 360.0f;
    float minimumY = -60.0f;
    float maximumY = 60.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationXtemp = 0.0f;
    float rotationYtemp = 0.0f;
    Quaternion originalRotation{1, 0, 0, 0};
    Vector2 kickPower{0};
    float fovTemp = 40.0f;
    float fovTarget = 0.0f;
    Vector3 aimPosition{0};
    bool zooming = false;
    Ref<Component> Driver;    // CharacterDriver, when the character carries one
    Ref<Component> SkyDrive;  // CharacterSkyDriving, when the character carries one
    float climbDirection = 0.0f;

    // ---- Operations (local machine only) ----
    void MoveCommand(Vector3 direction, bool jump);
    void Move(Vector3 directionVector);
    void Jump(bool jump);
    void Sprint(bool sprint);
    void Sit();
    void Aim(Vector2 direction);
    void Trigger1(bool fire);
    void Trigger2(bool fire);
    FPSItemEquipment* FPSItem() const;
    void Reload();
    void Interactive();
    void Checking();
    void SwithView();
    void SwithSideView();
    // Gets out of the seat, or on foot into the nearest vehicle in reach; false when there
    // was nothing to ride.
    bool OutVehicle();
    void Drive(Vector2 axis, bool jump);
    void Zoom(float zoom);
    void Zoom(float zoom, Vector3 offset);
    void EndZoom();
    void Kick(Vector2 power);
    void Stun(float val);
    void HideGun(bool visible);
    void Boost(float mult);
    void Climb(float speed);
    void FixedRotation();
    // Wraps `angle` into (-360, 360) by whole turns, then limits it to [min, max].
    static float ClampAngle(float angle, float min, float max);

    // ---- Shortcuts (the number keys and the wheel) ----
    // Takes the entry on shortcut position `shortcut` into the hands (equipping it into its
    // slot first when it is not equipped); false when there is nothing to take.
    bool UseShortcut(int shortcut);
    // The next (step > 0) or previous occupied shortcut position after the one in the hands.
    bool CycleShortcut(int step);
    static constexpr int kShortcutPositions = 10;

    // "Zoom": the two-argument Zoom with the request's field of view and offset.
    void OnZoomRequest(const AimRequest& request);

    // The body's heading in the world, as a rotation about the vertical axis only.
    Quaternion MovementFrame() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void LookUpdate();

    Quaternion rigOriginalRotation_{1, 0, 0, 0};
};
