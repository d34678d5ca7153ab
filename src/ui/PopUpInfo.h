#pragma once
// An information or question pop-up: a text and two buttons. Ok runs the pop-up manager's
// first pending action, Close the second; either then clears both and hides the pop-up.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class Popup;
class UiText;

class PopUpInfo : public Component {
public:
    Ref<UiText> ContentText;
    Ref<Popup> popup;

    void SetContent(const std::string& text);
    void Ok();
    void Close();

protected:
    void Start() override;
};
