/*
 * Turns the player's commands into calls on the character's other components, and look input into
 * body and camera rotation. Movement, triggers and interaction are passed on at once, while Aim in
 * the first- and third-person views only stores a direction for the next LookUpdate. The heading
 * and pitch are kept as angles, each following a target angle, and the transforms are rebuilt from
 * them and from the resting rotations stored by Awake and Start. Zoom and kick requests likewise
 * set state that LookUpdate applies frame by frame, so they have no visible effect while it is
 * held back.
 */
#include "control/FPSController.h"

#include <algorithm>
#include <cmath>

#include "characters/CharacterSystem.h"
#include "control/CharacterMotor.h"
#include "control/FPSCamera.h"
#include "control/MouseLock.h"
#include "control/OrbitCamera.h"
#include "control/SettingRange.h"
#include "control/PlayerControlRequests.h"
#include "control/PlayerView.h"
#include "items/CharacterInventory.h"
#include "items/FPSItemEquipment.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemSticker.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// Pitch turns about this axis, so a positive angle tips the forward direction upwards.
const Vector3 kLeft{-1, 0, 0};

CharacterInventory* InventoryOf(const CharacterSystem* c) {
    // Null stands for no character, no inventory or an inventory of another class, so callers need
    // only one test.
    return c ? dynamic_cast<CharacterInventory*>(c->inventory.Get()) : nullptr;
}

FPSCamera* RigOf(const PlayerView* view) { return view ? view->FPSCamera.Get() : nullptr; }

Camera* RigCameraOf(const PlayerView* view) {
    FPSCamera* rig = RigOf(view);
    return rig ? rig->MainCamera.Get() : nullptr;
}

bool Finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The rotation about the vertical axis that `q` gives a horizontal heading; identity when
// `q` points straight up or down.
Quaternion YawOnly(const Quaternion& q) {
    const Vector3 f = q * Math::Forward;
    // A horizontal part shorter than 0.0001 is mostly rounding noise, and atan2 would turn it into
    // an arbitrary heading.
    if (f.x * f.x + f.z * f.z < 1e-8f) return Math::Identity();
    // A forward of (1, 0, 0) gives atan2(1, 0), a yaw of 90 degrees.
    return Math::AngleAxis(std::atan2(f.x, f.z) * Math::Rad2Deg, Math::Up);
}

// The entry a hand-held item occupies a weapon-kind slot with, in slot order.
bool IsHandHeld(const ItemEntry& e) {
    ItemData* item = e ? e->Item.Get() : nullptr;
    return item && !item->ItemFPS.empty() && e->ItemIndex != -1 && e->Num >= 1;
}

}  // namespace

// ============================================================================
// Creation
// ============================================================================

void FPSController::Awake() {
    character.Reset(GetComponent<CharacterSystem>());
    motor.Reset(GetComponent<CharacterMotor>());
    PlayerView.Reset(GetComponent<::PlayerView>());
    // Found by type name and later reached through messages, so this file needs neither class's
    // header.
    Driver.Reset(gameObject().GetComponentByTypeName("CharacterDriver"));
    SkyDrive.Reset(gameObject().GetComponentByTypeName("CharacterSkyDriving"));
    // Contacts must not turn the body, because its rotation is rebuilt from the look angles.
    if (Rigidbody* body = GetComponent<Rigidbody>()) body->freezeRotation = true;
    // The look angles are relative to this rotation: a rotationX of 0 is the heading the character
    // was created with.
    originalRotation = transform().localRotation();
}

void FPSController::Start() {
    // The rig finds its camera once the template is built; read its field of view here.
    if (Camera* camera = RigCameraOf(PlayerView.Get())) {
        // The resting field of view, to which every zoom returns and against which the zoom's
        // sensitivity is scaled.
        fovTemp = camera->FieldOfView;
        fovTarget = fovTemp;
    }
    if (FPSCamera* rig = RigOf(PlayerView.Get())) rigOriginalRotation_ = rig->transform().localRotation();
}

// ============================================================================
// Operations
// ============================================================================

void FPSController::MoveCommand(Vector3 direction, bool jump) {
    if (Component* driver = Driver.Get()) {
        DrivingQuery query;
        world().SendMessage(driver->gameObject(), "IsDriving", query);
        // While driving, the input goes to the vehicle alone and the character neither walks nor
        // jumps. The direction's z becomes the axis' y.
        if (query.Driving) {
            Drive(Vector2(direction.x, direction.z), jump);
            return;
        }
    }
    Move(direction);
    Jump(jump);
}

Quaternion FPSController::MovementFrame() const {
    // The body's turn as the look update sets it, in the world: never the rig's pitch.
    const Transform* parent = transform().parent();
    const Quaternion parentRotation = parent ? parent->rotation() : Math::Identity();
    // Built from rotationX, since the transform's own rotation also carries the kick and, without
    // a rig, the pitch.
    return YawOnly(parentRotation * originalRotation * Math::AngleAxis(rotationX, Math::Up));
}

void FPSController::Move(Vector3 directionVector) {
    CharacterSystem* c = character.Get();
    if (!c) return;
    // Input that is not finite counts as no input, so it cannot reach the character's movement.
    if (!Math::IsFinite(directionVector)) directionVector = Vector3(0);
    inputDirection = directionVector;
    Vector3 v = directionVector;
    // Zero input skips this block, which also keeps the division by the length below from dividing
    // by zero.
    if (v != Vector3(0)) {
        const float length = Math::Magnitude(v);
        const float scale = std::min(1.0f, length);
        // Squares the strength for finer control at low input: a length of 0.5 becomes 0.25. A
        // diagonal (1, 0, 1) of length 1.41 is capped at 1, so it is no faster than straight
        // ahead.
        v = v / length * scale * scale;
        ::PlayerView* view = PlayerView.Get();
        OrbitCamera* orbit = view ? view->freeCamera.Get() : nullptr;
        if (orbit && view->View == PlayerViewType::FreeView) {
            // In the free view the body first turns to the orbit camera's heading.
            const Quaternion heading = YawOnly(orbit->transform().rotation());
            transform().SetRotation(heading);
            const Transform* parent = transform().parent();
            const Quaternion parentRotation = parent ? parent->rotation() : Math::Identity();
            // Solves parentRotation * originalRotation * turn = heading for the turn, so the look
            // angle agrees with the rotation just set. Without this the next LookUpdate would
            // swing the body back to its old heading.
            const Quaternion turn = glm::inverse(parentRotation * originalRotation) * heading;
            const Vector3 f = turn * Math::Forward;
            // Repeat brings the angle into one positive turn, so -90 becomes 270.
            rotationX = Math::Repeat(std::atan2(f.x, f.z) * Math::Rad2Deg, 360.0f);
            // The target moves along with the angle, or damping would pull the body back towards
            // the earlier target.
            rotationXtemp = rotationX;
        }
    }
    // Sent for a zero vector too, so letting go of the controls also reaches the character.
    c->MoveTo(MovementFrame() * v);
}

void FPSController::Jump(bool jump) {
    // The motor is given the released state as well, while the character's Jump runs on each call
    // with the control held, not just the first.
    if (CharacterMotor* m = motor.Get()) m->inputJump = jump;
    if (jump)
        if (CharacterSystem* c = character.Get()) c->Jump();
}

void FPSController::Sprint(bool sprint) {
    if (CharacterSystem* c = character.Get()) c->Sprint = sprint;
}

void FPSController::Sit() {
    if (CharacterSystem* c = character.Get()) c->Sit();
}

void FPSController::Aim(Vector2 direction) {
    if (!Finite(direction)) return;
    ::PlayerView* view = PlayerView.Get();
    if (!view || view->View == PlayerViewType::FirstVeiw || view->View == PlayerViewType::ThirdView) {
        // Assigned, not added: of several calls before the next LookUpdate, the last one counts.
        mouseDirection = direction;
        return;
    }
    // In the other views the input steers the orbit camera directly and leaves the look angles
    // alone; the body turns to that camera's heading only when Move gets input.
    if (OrbitCamera* orbit = view->freeCamera.Get(); orbit && orbit->enabled()) {
        orbit->Aim(direction.x, direction.y);
        orbit->Target.Reset(&gameObject());
    }
}

FPSItemEquipment* FPSController::FPSItem() const {
    CharacterInventory* inv = InventoryOf(character.Get());
    return inv ? inv->FPSEquipment.Get() : nullptr;
}

void FPSController::Trigger1(bool fire) {
    if (FPSItemEquipment* item = FPSItem()) {
        // The release is passed on as well as the press, so the caller has to report both.
        if (fire) item->Trigger();
        else item->OnTriggerRelease();
    }
}

void FPSController::Trigger2(bool fire) {
    if (FPSItemEquipment* item = FPSItem()) {
        if (fire) item->Trigger2();
        else item->OnTrigger2Release();
    }
}

void FPSController::Reload() {
    if (CharacterSystem* c = character.Get()) c->Reload();
}

void FPSController::Interactive() {
    CharacterSystem* c = character.Get();
    FPSCamera* rig = RigOf(PlayerView.Get());
    GameObject* pointer = rig ? rig->RayPointer.Get() : nullptr;
    // The reach is aimed along the rig's pointer, not the body's forward, so without a rig or
    // pointer there is nothing to aim with and the call is dropped.
    if (!c || !InventoryOf(c) || !pointer) return;
    c->Interactive(pointer->transform().position(), pointer->transform().forward());
}

void FPSController::Checking() {
    CharacterSystem* c = character.Get();
    FPSCamera* rig = RigOf(PlayerView.Get());
    GameObject* pointer = rig ? rig->RayPointer.Get() : nullptr;
    if (!c || !pointer) return;
    c->Checking(pointer->transform().position(), pointer->transform().forward());
}

void FPSController::SwithView() {
    if (::PlayerView* view = PlayerView.Get()) view->SwithView();
}

void FPSController::SwithSideView() {
    if (::PlayerView* view = PlayerView.Get()) view->SwithViewSide();
}

bool FPSController::OutVehicle() {
    // Sent whether or not there is a driver component, and without any influence on the result.
    if (Component* sky = SkyDrive.Get()) world().SendMessage(sky->gameObject(), "ReleaseParachute");
    Component* driver = Driver.Get();
    if (!driver) return false;
    // The same control gets in when the character is on foot.
    DrivingQuery query;
    world().SendMessage(driver->gameObject(), "IsDriving", query);
    // Seated decides here, whereas MoveCommand goes by Driving; the two answers are separate.
    if (query.Seated) {
        world().SendMessage(driver->gameObject(), "OutVehicle");
        return true;
    }
    VehicleEntry entry;
    world().SendMessage(driver->gameObject(), "EnterNearestVehicle", entry);
    // True here only if the entry request was marked as asked, so the caller can tell a press that
    // found a use from one that did not.
    return entry.Asked;
}

void FPSController::Drive(Vector2 axis, bool jump) {
    if (Component* driver = Driver.Get()) world().SendMessage(driver->gameObject(), "Drive", DriveInput{axis, jump});
}

void FPSController::Zoom(float zoom) {
    fovTarget = zoom;
    // A toggle: the second call ends the zoom whatever value it passes, because LookUpdate resets
    // fovTarget to fovTemp while zooming is off.
    zooming = !zooming;
}

void FPSController::Zoom(float zoom, Vector3 offset) {
    const bool wasZooming = zooming;
    fovTarget = zoom;
    aimPosition = offset;
    zooming = !zooming;
    // This call ended the zoom, so the offset stored above is dropped and the item goes back to
    // its resting place.
    if (wasZooming) aimPosition = Vector3(0);
}

void FPSController::OnZoomRequest(const AimRequest& request) { Zoom(request.FOVZoom, request.AimPosition); }

// Sets the unzoomed state outright, so unlike the toggling Zoom it can be called when no zoom is
// on without starting one.
void FPSController::EndZoom() {
    zooming = false;
    aimPosition = Vector3(0);
    fovTarget = fovTemp;
}

void FPSController::Kick(Vector2 power) {
    // Replaces what is left of an earlier kick. Values that are not finite are refused because the
    // decay only scales kickPower, so a NaN would never leave it and would spoil every later
    // rotation.
    if (Finite(power)) kickPower = power;
}

void FPSController::Stun(float val) {
    // Only the vertical part is replaced; a sideways kick still decaying goes on.
    if (std::isfinite(val)) kickPower.y = val;
}

void FPSController::HideGun(bool visible) {
    // The argument is the camera's new enabled state: true shows, false switches off the rig's
    // camera as a whole.
    if (Camera* camera = RigCameraOf(PlayerView.Get())) camera->SetEnabled(visible);
}

void FPSController::Boost(float mult) {
    // Zero and negative multipliers are ignored; an accepted one eases back to 1 in LookUpdate.
    if (!(std::isfinite(mult) && mult > 0.0f)) return;
    if (CharacterMotor* m = motor.Get()) m->boostMults = mult;
}

void FPSController::Climb(float speed) {
    if (CharacterMotor* m = motor.Get(); m && std::isfinite(speed)) m->Climb(speed);
}

void FPSController::FixedRotation() {
    // Angles and targets are cleared together, so damping has nothing left to chase and the next
    // LookUpdate returns the body to its original rotation, apart from any kick.
    mouseDirection = Vector2(0);
    rotationX = rotationY = rotationXtemp = rotationYtemp = 0.0f;
}

float FPSController::ClampAngle(float angle, float min, float max) {
    if (!std::isfinite(angle)) angle = 0.0f;
    // Whole turns off, keeping the sign: any angle lands in (-360, 360).
    angle = std::fmod(angle, 360.0f);
    // The limits are sorted first because std::clamp is undefined when the lower one exceeds the
    // upper. With limits of -60 and 60, an angle of 725 is first reduced to 5, and -370 to -10.
    return std::clamp(angle, std::min(min, max), std::max(min, max));
}

// ============================================================================
// Shortcuts
// ============================================================================

namespace {

// The shortcut positions as the player sees them: entries placed on a position keep it; the
// positions left free take, in order, the hand-held items equipped in a slot that have no
// position of their own (slot order), so picked-up weapons are reachable from the keys too.
std::vector<ItemEntry> ShortcutBar(const CharacterInventory& inv, int positions) {
    std::vector<ItemEntry> bar(static_cast<size_t>(positions));
    // If two entries claim the same position, the first in the inventory's order gets it.
    for (const ItemEntry& e : inv.Items)
        if (IsHandHeld(e) && e->Shortcut >= 0 && e->Shortcut < positions && !bar[static_cast<size_t>(e->Shortcut)])
            bar[static_cast<size_t>(e->Shortcut)] = e;
    std::vector<ItemEntry> unplaced;
    for (const Ref<ItemSticker>& slot : inv.itemStickers) {
        const ItemSticker* s = slot.Get();
        if (!s || s->equipType == EquipType::PrimaryUse || s->equipType == EquipType::FPSItemView) continue;
        // An entry also counts as unplaced if its position is out of range or was taken by an
        // earlier entry. The search in `unplaced` keeps an entry from being listed twice when two
        // slots share an index.
        for (const ItemEntry& e : inv.Items)
            if (IsHandHeld(e) && e->EquipIndex == s->Index &&
                (e->Shortcut < 0 || e->Shortcut >= positions || bar[static_cast<size_t>(e->Shortcut)] != e) &&
                std::find(unplaced.begin(), unplaced.end(), e) == unplaced.end())
                unplaced.push_back(e);
    }
    size_t next = 0;
    // With only position 0 taken and two unplaced items, these land on 1 and 2. Items left over
    // once the free positions run out are not on the bar.
    for (auto& cell : bar)
        if (!cell && next < unplaced.size()) cell = unplaced[next++];
    return bar;
}

}  // namespace

bool FPSController::UseShortcut(int shortcut) {
    CharacterInventory* inv = InventoryOf(character.Get());
    if (!inv || shortcut < 0 || shortcut >= kShortcutPositions) return false;
    // Built anew on each call, so a position without a fixed entry can mean another item after the
    // inventory changes.
    const std::vector<ItemEntry> bar = ShortcutBar(*inv, kShortcutPositions);
    const ItemEntry& entry = bar[static_cast<size_t>(shortcut)];
    if (!entry) return false;
    if (entry->InUse) return true;  // already in the hands
    // An entry can sit on the bar without being equipped, so it gets a slot first. Equipping may
    // already put it in use, hence the second test: toggling then would put it away again.
    if (entry->EquipIndex == -1) inv->EquipItemByCollector(entry);
    if (!entry->InUse) inv->ToggleUseEquipped(entry);
    return entry->InUse;
}

bool FPSController::CycleShortcut(int step) {
    CharacterInventory* inv = InventoryOf(character.Get());
    if (!inv || step == 0) return false;
    const std::vector<ItemEntry> bar = ShortcutBar(*inv, kShortcutPositions);
    int current = -1;
    for (int i = 0; i < kShortcutPositions; ++i)
        if (bar[static_cast<size_t>(i)] && bar[static_cast<size_t>(i)]->InUse) current = i;
    // Only the sign of the step counts, so a step of 3 still moves to the next filled position.
    const int direction = step > 0 ? 1 : -1;
    // With nothing in use the search starts just outside the bar: forwards from -1 it tries
    // position 0 first, backwards from the count it tries the last one.
    int position = current < 0 ? (direction > 0 ? -1 : kShortcutPositions) : current;
    for (int i = 0; i < kShortcutPositions; ++i) {
        // The remainder of a negative number is negative in C++, so the count is added before the
        // second remainder: one step back from 0 gives -1 and wraps to the last position.
        position = ((position + direction) % kShortcutPositions + kShortcutPositions) % kShortcutPositions;
        // Back at the item in use after a full round, so there is no other to change to.
        if (position == current) return false;
        if (bar[static_cast<size_t>(position)]) return UseShortcut(position);
    }
    return false;
}

// ============================================================================
// Look update
// ============================================================================

void FPSController::Update() {
    KeepInRange(sensitivityX, kMinSensitivity, kMaxSensitivity, 15.0f, "FPSController.sensitivityX");
    KeepInRange(sensitivityY, kMinSensitivity, kMaxSensitivity, 15.0f, "FPSController.sensitivityY");
    KeepInRange(DampingSpeed, kMinDampingSpeed, kMaxDampingSpeed, 300.0f, "FPSController.DampingSpeed");
    LookUpdate();
}

void FPSController::LookUpdate() {
    CharacterSystem* c = character.Get();
    // With the pointer free on a desktop the whole update rests, including zoom easing, boost and
    // kick decay, not just the turning.
    if (!(MouseLock::MouseLocked() || MouseLock::IsMobileControl()) || !c) return;
    if (!(c->IsMine || c->IsLocalControl())) return;
    const float dt = world().deltaTime();
    ::PlayerView* view = PlayerView.Get();
    FPSCamera* rig = RigOf(view);
    Camera* camera = rig ? rig->MainCamera.Get() : nullptr;

    // 2-4: zoom, field of view, aim offset.
    if (zooming) {
        // Zooming from 60 to 20 degrees cuts the sensitivity to a third, so the view slows in step
        // with the magnification. A resting value of 0 falls back to 1 instead of dividing by
        // zero.
        const float ratio = fovTemp > 0.0f ? fovTarget / fovTemp : 1.0f;
        sensitivityXMult = ratio;
        sensitivityYMult = ratio;
    } else {
        fovTarget = fovTemp;
        sensitivityXMult = 1.0f;
        sensitivityYMult = 1.0f;
    }
    // Covers half of the remaining difference each frame: from 60 towards 20 it goes 40, 30, 25.
    if (camera) camera->FieldOfView = camera->FieldOfView + (fovTarget - camera->FieldOfView) * 0.5f;
    // The rig reads these in its LateUpdate: the offset moves the item and stops its sway, and
    // zooming decides whether a scope forces the first person.
    if (rig) {
        rig->aimOffset = aimPosition;
        rig->zooming = zooming;
    }

    // 5: the boost eases back towards 1.
    if (CharacterMotor* m = motor.Get()) m->boostMults = m->boostMults + (1.0f - m->boostMults) * std::min(dt, 1.0f);

    // 6: look input (used once) and recoil decay.
    // At most a whole turn a frame: any finite input keeps the target finite and wrapping.
    const auto step = [](float degrees) { return std::isfinite(degrees) ? std::clamp(degrees, -360.0f, 360.0f) : 0.0f; };
    // Input moves only the target: 0.2 at a sensitivity of 15 adds 3 degrees, which the damping
    // below then follows.
    rotationXtemp += step(mouseDirection.x * sensitivityX * sensitivityXMult);
    rotationYtemp += step(mouseDirection.y * sensitivityY * sensitivityYMult);
    mouseDirection = Vector2(0);
    // A twentieth is lost each frame, so 10 becomes 9.5. The kick is never added to the angles
    // themselves, so the view comes back to where the player was aiming.
    kickPower -= kickPower / 20.0f;

    // 7: damping.
    const float t = std::min(DampingSpeed * dt, 1.0f);
    // At a DampingSpeed of 300 and 60 frames per second the product of 5 is capped at 1 and the
    // angle reaches its target at once; uncapped, it would overshoot.
    rotationX += (rotationXtemp - rotationX) * t;
    rotationY += (rotationYtemp - rotationY) * t;

    // 8: whole turns off the turn and its target together: the same heading, no drift.
    if (rotationX >= 360.0f || rotationX <= -360.0f) {
        // An angle of 365 with a target of 370 becomes 5 and 10: the gap stays 5, so the damping
        // does not notice the wrap.
        const float turns = std::trunc(rotationX / 360.0f) * 360.0f;
        rotationX -= turns;
        rotationXtemp -= turns;
    }

    // 9: the pitch limits of the body state.
    const size_t state = c->MovementIndex.Get();
    // A state beyond the preset table keeps the limits already in force.
    if (state < c->MovementPreset.size()) {
        minimumY = c->MovementPreset[state].FPSCameraMinY;
        maximumY = c->MovementPreset[state].FPSCameraMaxY;
    }

    // 10: limits. The turn's target follows the turn within one frame's input, so it stays
    // bounded without a clamp of its own.
    rotationX = ClampAngle(rotationX, minimumX, maximumX);
    rotationY = ClampAngle(rotationY, minimumY, maximumY);
    // The pitch target is limited as well; otherwise pushing on against a limit would pile up
    // pitch that has to be undone before the view moves back.
    rotationYtemp = ClampAngle(rotationYtemp, minimumY, maximumY);

    // 11-12: turn the body, pitch the rig.
    const Quaternion turn = Math::AngleAxis(rotationX + kickPower.x, Math::Up);
    // The kick is added after the limits, so it can carry the view past them for a moment.
    const Quaternion pitch = Math::AngleAxis(rotationY + kickPower.y, kLeft);
    // With a rig the body takes only the turn and stays upright, while the rig, its child, takes
    // the pitch.
    if (rig) {
        // The rig pitches from its own resting rotation: the body's (a spawn heading, say)
        // already turns it as its parent.
        rig->transform().SetLocalRotation(rigOriginalRotation_ * pitch);
        transform().SetLocalRotation(originalRotation * turn);
    } else {
        // Without a rig one transform carries both. The turn stands first, so the pitch is about
        // the turned body's own left axis; the other order would tilt the body sideways.
        transform().SetLocalRotation(originalRotation * turn * pitch);
    }
}

// The Zoom message is bound to OnZoomRequest, which unpacks its single AimRequest into the
// two-argument Zoom.
KORVO_COMPONENT(FPSController, Field("sensitivityX", &FPSController::sensitivityX),
                Field("sensitivityY", &FPSController::sensitivityY), Field("DampingSpeed", &FPSController::DampingSpeed),
                Field("minimumX", &FPSController::minimumX), Field("maximumX", &FPSController::maximumX),
                Field("minimumY", &FPSController::minimumY), Field("maximumY", &FPSController::maximumY),
                Message("Zoom", &FPSController::OnZoomRequest), Message("EndZoom", &FPSController::EndZoom),
                Message("Kick", &FPSController::Kick), Message("Stun", &FPSController::Stun),
                Message("HideGun", &FPSController::HideGun), Message("Boost", &FPSController::Boost),
                Message("Climb", &FPSController::Climb), Message("FixedRotation", &FPSController::FixedRotation))
