#include "control/PlayerInputController.h"

#include <string>

#include "characters/CharacterSystem.h"
#include "control/ControlsOverlay.h"
#include "control/FPSController.h"
#include "control/MouseLock.h"
#include "control/PlayingCharacter.h"
#include "control/SettingRange.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/input/Input.h"
#include "platform/store/Prefs.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/UiEventSystem.h"
#include "ui/ChatLog.h"
#include "ui/PanelsManager.h"

namespace {

const char* const kShortcutButtons[PlayerInputController::kShortcutKeys] = {
    "Shortcut 1", "Shortcut 2", "Shortcut 3", "Shortcut 4", "Shortcut 5",
    "Shortcut 6", "Shortcut 7", "Shortcut 8", "Shortcut 9", "Shortcut 0"};

}  // namespace

float PlayerInputController::ReadMouseSensitivity() {
    float value = Prefs::GetFloat(kMouseSensitivityKey, kDefaultMouseSensitivity);
    KeepInRange(value, kMinMouseSensitivity, kMaxMouseSensitivity, kDefaultMouseSensitivity, kMouseSensitivityKey);
    return value;
}

void PlayerInputController::Start() { MouseSensitivity = ReadMouseSensitivity(); }

void PlayerInputController::TogglePanel(const char* panel) {
    // The switcher that holds the page, else the HUD (which may handle it by itself).
    if (PanelsManager::WithPage(world(), panel)) PanelsManager::ToggleInTheScene(world(), panel);
    else if (GameObject* hud = Korvo::Hud().Object()) world().SendMessage(*hud, "TogglePanelByName", std::string(panel));
}

void PlayerInputController::Update() {
    // 1: touch devices have their own front end.
    if (Korvo::IsMobile()) return;
    // Keys typed into the chat line are text, not commands: the character stands still.
    if (ChatLog::IsTyping(world())) {
        if (FPSController* controller = PlayingCharacter::Controller(world())) {
            controller->MoveCommand(Vector3(0.0f), false);
            controller->Sprint(false);
            controller->Trigger1(false);
        }
        return;
    }

    // 2: the menu keys work with or without a character.
    ControlsOverlay* overlay = GetComponent<ControlsOverlay>();  // on the same controls object
    if (Input::GetButtonDown("Controls") && overlay) overlay->Toggle();
    const GameManager* game = Korvo::gameManager().Get();
    if (Input::GetButtonDown("Menu")) {
        if (overlay && overlay->IsShown()) {
            overlay->Dismiss();
        } else {
            if (game && game->IsPlaying) TogglePanel("InGameMenu");
            MouseLock::SetMouseLocked(false);
        }
    }
    if (game && game->IsPlaying && Input::GetButtonDown("Scoreboard")) TogglePanel("Scoreboard");

    // 3: the local player's character and its controller.
    CharacterSystem* character = PlayingCharacter::Find(world());
    FPSController* controller = character ? character->GetComponent<FPSController>() : nullptr;
    if (!controller || !character->IsLocalControl()) return;

    // 4-5: movement, then the other bindings in their order.
    controller->MoveCommand(Vector3(Input::GetAxis("Horizontal"), 0.0f, Input::GetAxis("Vertical")), Input::GetButton("Jump"));
    if (Input::GetButtonDown("Crouch")) controller->Sit();
    if (Input::GetButtonDown("Vehicle")) controller->OutVehicle();
    controller->Sprint(Input::GetButton("Sprint"));
    const bool locked = MouseLock::MouseLocked();
    if (locked) {
        // The mouse in counts, turned into degrees by the player's setting (the controller
        // turns by its sensitivity per unit of aim); the stick as the controller takes it.
        const Vector2 counts(Input::GetAxis("Look X"), Input::GetAxis("Look Y"));
        const Vector2 perUnit(controller->sensitivityX, controller->sensitivityY);
        const Vector2 mouse(perUnit.x > 0.0f ? counts.x * MouseSensitivity / perUnit.x : 0.0f,
                            perUnit.y > 0.0f ? counts.y * MouseSensitivity / perUnit.y : 0.0f);
        controller->Aim(mouse + Vector2(Input::GetAxis("Stick Look X"), Input::GetAxis("Stick Look Y")));
        controller->Trigger1(Input::GetButton("Fire1"));
        controller->Trigger2(Input::GetButtonDown("Fire2"));
    } else if (!Korvo::Hud() && Input::GetButtonDown("Fire1") && !(overlay && overlay->IsShown()) &&
               !UiEventSystem::Of(world()).IsPointerOverUi(Input::mousePosition())) {
        // No HUD to give the pointer back when a menu closes: a click in the view does (a
        // click on a menu's control is the control's).
        MouseLock::SetMouseLocked(true);
    }
    if (Input::GetButtonDown("Interact")) controller->Interactive();
    if (Input::GetButtonDown("View")) controller->SwithView();
    if (Input::GetButtonDown("ViewSide")) controller->SwithSideView();
    if (Input::GetButtonDown("Reload")) controller->Reload();
    if (Input::GetButtonDown("Inventory")) TogglePanel("Inventory");
    if (Input::GetButtonDown("Craft")) TogglePanel("Craft");
    if (Input::GetButtonDown("Map")) TogglePanel("Map");
    for (int i = 0; i < kShortcutKeys; ++i)
        if (Input::GetButtonDown(kShortcutButtons[i])) controller->UseShortcut(i);
    if (locked) {
        const float wheel = Input::GetAxis("Mouse ScrollWheel");
        if (wheel < 0.0f) controller->CycleShortcut(1);
        else if (wheel > 0.0f) controller->CycleShortcut(-1);
    }
    controller->Checking();
}

KORVO_COMPONENT(PlayerInputController)
