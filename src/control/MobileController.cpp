/*
 * Polls the touch axes and held buttons each frame and hands them to the playing character's
 * FPSController, while single taps arrive through the named messages registered at the end. Start
 * collects the controls and checks their sizes once. Update settles visibility before it forwards
 * anything, so hidden controls drive nothing. The controller is looked up afresh for each use
 * instead of being stored, so a change of character needs no rewiring.
 */
#include "control/MobileController.h"

#include <string>

#include "control/ControlsOverlay.h"
#include "control/FPSController.h"
#include "control/MouseLock.h"
#include "control/PlayingCharacter.h"
#include "control/SettingRange.h"
#include "core/Korvo.h"
#include "items/FPSItemEquipment.h"
#include "platform/input/Input.h"
#include "platform/input/TouchPad.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

void MobileController::Start() {
    // Filled before CheckLayout runs, so controls found as children are checked like listed ones.
    // A list set in the data is left as it is.
    if (controls.empty())
        for (Transform* child : transform().children()) controls.emplace_back(&child->gameObject());
    CheckLayout();
}

void MobileController::CheckLayout() {
    KeepInRange(AimSensitivity, kMinSensitivity, kMaxSensitivity, 0.1f, "MobileController.AimSensitivity");
    for (const Ref<GameObject>& control : controls) {
        GameObject* o = control.Get();
        if (!o) continue;
        // A control of its own size (anchors together along an axis): between a thumb's
        // width and half the screen's height.
        if (auto* rect = o->GetComponent<RectTransform>()) {
            // With equal anchors sizeDelta is the control's actual width, so a width of 80 becomes
            // 104. With anchors apart it is only a difference from the stretched width, and this
            // range would make no sense for it.
            if (rect->anchorMin.x == rect->anchorMax.x)
                KeepInRange(rect->sizeDelta.x, kMinTouchSize, kMaxTouchSize, kMinTouchSize, o->name() + ".sizeDelta.x");
            // The axes are judged separately: a bar stretched across the screen still has its
            // height checked.
            if (rect->anchorMin.y == rect->anchorMax.y)
                KeepInRange(rect->sizeDelta.y, kMinTouchSize, kMaxTouchSize, kMinTouchSize, o->name() + ".sizeDelta.y");
        }
        for (TouchPad* pad : o->GetComponentsInChildren<TouchPad>(true))
            KeepInRange(pad->sensitivity, kMinSensitivity, kMaxSensitivity, 0.1f, o->name() + ".TouchPad.sensitivity");
    }
}

FPSController* MobileController::Controller() const { return PlayingCharacter::Controller(world()); }

// The name travels as a std::string, since a bare character pointer would be a different argument
// type for the message. Without a HUD nothing is sent.
void MobileController::TogglePanel(const char* panel) {
    if (GameObject* hud = Korvo::Hud().Object()) world().SendMessage(*hud, "TogglePanelByName", std::string(panel));
}

// Update calls this each frame, so only controls whose state differs are switched.
void MobileController::SetVisible(bool visible) {
    for (const Ref<GameObject>& control : controls)
        if (GameObject* o = control.Get(); o && o->activeSelf() != visible) o->SetActive(visible);
}

void MobileController::Update() {
    // Hidden without a character, and while the controls overlay is read (its OK button
    // takes the touch; nothing behind it walks or shoots).
    const ControlsOverlay* overlay = world().FindObjectOfType<ControlsOverlay>();
    if (!PlayingCharacter::Find(world()) || (overlay && overlay->IsShown())) {
        SetVisible(false);
        return;
    }
    SetVisible(true);
    FPSController* controller = Controller();
    // A playing character that has no controller still shows the controls, but no input is
    // forwarded.
    if (!controller) return;
    // Set once there is a controller to drive, not at start, so merely having this component in
    // the scene does not free a locked pointer.
    MouseLock::SetIsMobileControl(true);
    controller->MoveCommand(Vector3(Input::GetAxis("Horizontal"), 0.0f, Input::GetAxis("Vertical")), Input::GetButton("Jump"));
    // Scales both axes alike: a pad reading of 20 with the default 0.1 gives a look input of 2.
    controller->Aim(Vector2(Input::GetAxis("Touch X") * AimSensitivity, Input::GetAxis("Touch Y") * AimSensitivity));
    controller->Trigger1(Input::GetButton("Touch Fire1"));
    controller->Checking();
}

void MobileController::SwithView() {
    if (FPSController* c = Controller()) c->SwithView();
}

void MobileController::SwithSideView() {
    if (FPSController* c = Controller()) c->SwithSideView();
}

// Goes to the item's own Trigger2 and not to the controller's Zoom, so the item in the hands
// decides what the tap does and empty hands do nothing.
void MobileController::Zoom() {
    if (FPSController* c = Controller())
        if (FPSItemEquipment* item = c->FPSItem()) item->Trigger2();
}

void MobileController::Interactive() {
    // One request a tap: getting in or out when there is a vehicle to ride, else the
    // interaction ray (which would ask for the same vehicle a second time).
    if (FPSController* c = Controller())
        if (!c->OutVehicle()) c->Interactive();
}

void MobileController::Reload() {
    if (FPSController* c = Controller()) c->Reload();
}

void MobileController::Sit() {
    if (FPSController* c = Controller()) c->Sit();
}

void MobileController::OpenMap() {
    if (Controller()) TogglePanel("Map");
}

void MobileController::OpenInventory() {
    if (Controller()) TogglePanel("Inventory");
}

void MobileController::ToggleChat() {
    // The chat lives on the match rules' object.
    if (!Controller()) return;
    // Without match rules there is no receiver, and the tap has no effect.
    if (GameObject* rules = Korvo::NetworkGameplay().Object()) world().SendMessage(*rules, "ToggleChat");
}

// On-screen buttons reach these methods by the message text, so renaming one here also means
// changing the layout data that sends it.
KORVO_COMPONENT(MobileController, Field("AimSensitivity", &MobileController::AimSensitivity),
                Field("controls", &MobileController::controls), Message("SwithView", &MobileController::SwithView),
                Message("SwithSideView", &MobileController::SwithSideView), Message("Zoom", &MobileController::Zoom),
                Message("Interactive", &MobileController::Interactive), Message("Reload", &MobileController::Reload),
                Message("Sit", &MobileController::Sit), Message("OpenMap", &MobileController::OpenMap),
                Message("OpenInventory", &MobileController::OpenInventory),
                Message("ToggleChat", &MobileController::ToggleChat),
                Message("SetVisible", &MobileController::SetVisible))
