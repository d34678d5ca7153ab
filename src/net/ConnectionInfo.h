#pragma once
// The connection set-up screen: shows and edits the session's address, port, match name,
// match-name filter and password, and the allowed camera views. Its operations are bound to
// the screen's controls (each receives the control's text or choice); without a session
// manager they do nothing. The password field always masks what is typed.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiInputField;
class UiText;
class UiDropdown;

class ConnectionInfo : public Component {
public:
    Ref<UiInputField> PortText, PaasswordText, ServerIPText, ServerNameText, ServerNameFillterText;
    Ref<UiText> MapSelect;
    Ref<UiDropdown> ViewSelect;

    void SetServerIP(const std::string& text);
    // Only a decimal number in 1..65535 changes the port.
    void SetPort(const std::string& text);
    void SetServerName(const std::string& text);
    void SetServerNameFillter(const std::string& text);
    void SetPassword(const std::string& text);
    // Drop-down position: 0 both views, 1 first person, 2 third person; others change nothing.
    void OnViewSelected(int type);

protected:
    void OnEnable() override;
};
