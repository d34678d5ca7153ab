/*
 * Turns the Escape key outside a match into a step back or, pressed twice, an exit. A press
 * returns the menu to its first page if another is showing; otherwise it shows a toast and starts
 * a countdown, and a second press before that runs out quits. One instance per world is kept
 * across scene loads.
 */
#include "ui/QuitGame.h"

#include <string>

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/MainMenuManager.h"
#include "ui/PanelInstance.h"

namespace {

struct QuitState {
    Ref<QuitGame> instance;
};

// A menu showing another page than its first goes back to the first one.
bool BackToFirstPage(World& world) {
    MainMenuManager* menu = world.FindObjectOfType<MainMenuManager>();
    // No menu, no pages or an empty first entry counts as nothing to go back to, so the key press
    // goes on to the exit question.
    if (!menu || menu->Pages.empty() || !menu->Pages.front()) return false;
    GameObject* first = menu->Pages.front().Get();
    if (first->activeSelf()) return false;
    menu->OpenPanel(first->GetComponent<PanelInstance>());
    return true;
}

}  // namespace

QuitGame* QuitGame::Instance() { return World::Current().Statics<QuitState>().instance.Get(); }

void QuitGame::Awake() {
    QuitState& state = world().Statics<QuitState>();
    if (state.instance && state.instance.Get() != this) {
        world().Destroy(&gameObject());
        return;
    }
    state.instance.Reset(this);
    world().DontDestroyOnLoad(&gameObject());
}

void QuitGame::OnDestroy() {
    QuitState& state = world().Statics<QuitState>();
    // A duplicate destroyed by Awake also ends up here and must not clear the entry of the one
    // that stays.
    if (state.instance.Get() == this) state.instance.Reset();
}

void QuitGame::ShowAndroidToastMessage(const std::string& message) { Device::ShowToast(message, Device::kShortToast); }

void QuitGame::Update() {
    const GameManager* game = Korvo::gameManager().Get();
    const bool inMatch = game && game->IsPlaying;
    if (!inMatch && Input::GetKeyUp(KeyCode::Escape)) {
        Log::Info("Escape---------------");
        if (BackToFirstPage(world())) {
            // A step back is not the exit question.
        } else if (startFadingTimep != 0.0f) {
            Device::Quit();
        } else {
            fading = true;
            startFadingTimep = static_cast<float>(world().time());
            if (startFadingTimep == 0.0f) startFadingTimep = 1e-6f;  // "pending" even at time 0
            ShowAndroidToastMessage(Localization::Get("ExitGame"));
        }
    }
    if (fading) {
        // With fadingSpeed 1 and ExitTmes 2 the second press has two seconds; a speed of 2 halves
        // that.
        ExitTmes -= world().deltaTime() * fadingSpeed;
        if (ExitTmes <= 0.0f) {
            startFadingTimep = 0.0f;
            ExitTmes = 2.0f;
            fading = false;
        }
    }
}

KORVO_COMPONENT(QuitGame, Field("fadingSpeed", &QuitGame::fadingSpeed), Field("ExitTmes", &QuitGame::ExitTmes))
