/*
 * Shows one of two dialogs and holds what should happen on the answer. Asking stores its two
 * actions here, and the buttons come back through Option1 or Option2; AskingPassword instead hands
 * its actions to the prompt, wrapped so that the prompt is hidden first. The current manager is
 * remembered per world, set in Awake and dropped in OnDestroy.
 */
#include "ui/Popup.h"

#include "net/PopUpPassword.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/PopUpInfo.h"

namespace {

struct PopupState {
    Ref<Popup> pop;
};

}  // namespace

Popup* Popup::Pop() {
    World& world = World::Current();
    PopupState& state = world.Statics<PopupState>();
    // The search covers a call made before the manager's Awake; its result is kept for later
    // calls.
    if (!state.pop) state.pop.Reset(world.FindObjectOfType<Popup>());
    return state.pop.Get();
}

void Popup::Awake() { world().Statics<PopupState>().pop.Reset(this); }

void Popup::OnDestroy() {
    PopupState& state = world().Statics<PopupState>();
    if (state.pop.Get() == this) state.pop.Reset();
}

void Popup::Start() {
    if (PopUpInfo* info = PopupObject.Get()) info->gameObject().SetActive(false);
    if (PopUpPassword* prompt = PopupPasswordObject.Get()) prompt->gameObject().SetActive(false);
}

void Popup::ShowPopup(const std::string& text) {
    PopUpInfo* info = PopupObject.Get();
    if (!info) return;
    info->gameObject().SetActive(true);
    info->SetContent(text);
}

void Popup::ShowPopupPassword() {
    Log::Info("Showpassword");
    if (PopUpPassword* prompt = PopupPasswordObject.Get()) prompt->gameObject().SetActive(true);
}

void Popup::Asking(const std::string& header, std::function<void()> callback1, std::function<void()> callback2) {
    ShowPopup(header);
    callBack1Tmp = std::move(callback1);
    callBack2Tmp = std::move(callback2);
}

void Popup::AskingPassword(const std::string&, std::function<void(const std::string&)> callback1,
                           std::function<void()> callback2) {
    ShowPopupPassword();
    PopUpPassword* prompt = PopupPasswordObject.Get();
    if (!prompt) return;
    // The actions hold a Ref, not the raw pointer, and test it on use, so the answer still reaches
    // the caller if the prompt is gone by then.
    Ref<PopUpPassword> ref(prompt);
    prompt->Ask(
        [ref, ok = std::move(callback1)](const std::string& password) {
            if (PopUpPassword* p = ref.Get()) p->gameObject().SetActive(false);
            if (ok) ok(password);
        },
        [ref, cancel = std::move(callback2)] {
            if (PopUpPassword* p = ref.Get()) p->gameObject().SetActive(false);
            if (cancel) cancel();
        });
}

void Popup::Option1() {
    auto action = std::move(callBack1Tmp);
    // Both are cleared before the action runs, so it may ask a new question without having its
    // actions wiped afterwards. The explicit null is needed, as a moved-from std::function has an
    // unspecified state.
    callBack1Tmp = nullptr;
    callBack2Tmp = nullptr;
    if (action) action();
}

void Popup::Option2() {
    auto action = std::move(callBack2Tmp);
    callBack1Tmp = nullptr;
    callBack2Tmp = nullptr;
    if (action) action();
}

void Popup::Hide() {
    if (PopUpInfo* info = PopupObject.Get()) info->gameObject().SetActive(false);
}

KORVO_COMPONENT(Popup, Field("PopupObject", &Popup::PopupObject), Field("PopupPasswordObject", &Popup::PopupPasswordObject),
                Message("ShowPopup", &Popup::ShowPopup), Message("ShowPopupPassword", &Popup::ShowPopupPassword),
                Message("Option1", &Popup::Option1), Message("Option2", &Popup::Option2), Message("Hide", &Popup::Hide))
