#pragma once
// The password prompt shown when a private match is joined. Ask hands it the two pending
// actions (join with the typed password, cancel); Ok runs the first and Close the second,
// each at most once: a second press finds nothing pending. The field masks what is typed.

#include <functional>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiInputField;

class PopUpPassword : public Component {
public:
    Ref<UiInputField> ServerNameText;  // the password field
    std::string Password;

    void Ask(std::function<void(const std::string&)> onOk, std::function<void()> onCancel);
    void SetPassword(const std::string& text) { Password = text; }
    void Ok();
    void Close();

protected:
    void OnEnable() override;

private:
    std::function<void(const std::string&)> ok_;
    std::function<void()> cancel_;
};
