/*
 * Holds the typed text and one pair of pending callbacks; the text is emptied whenever the prompt
 * is enabled, and either answer discards the whole pair.
 */
#include "net/PopUpPassword.h"

#include "platform/scene/ComponentType.h"
#include "platform/ui/UiInputField.h"

void PopUpPassword::OnEnable() {
    Password.clear();
    if (UiInputField* field = ServerNameText.Get()) {
        field->contentType = UiContentType::Password;
        field->SetTextWithoutNotify(Password);
    }
}

void PopUpPassword::Ask(std::function<void(const std::string&)> onOk, std::function<void()> onCancel) {
    ok_ = std::move(onOk);
    cancel_ = std::move(onCancel);
}

void PopUpPassword::Ok() {
    // Taken out and cleared before it runs, so a callback that calls Ask again keeps its new pair.
    auto ok = std::move(ok_);
    ok_ = nullptr;
    cancel_ = nullptr;
    if (ok) ok(Password);
}

void PopUpPassword::Close() {
    auto cancel = std::move(cancel_);
    ok_ = nullptr;
    cancel_ = nullptr;
    if (cancel) cancel();
}

KORVO_COMPONENT(PopUpPassword, Field("ServerNameText", &PopUpPassword::ServerNameText),
                Message("SetPassword", &PopUpPassword::SetPassword), Message("Ok", &PopUpPassword::Ok),
                Message("Close", &PopUpPassword::Close))
