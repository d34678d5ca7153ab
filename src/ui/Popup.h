#pragma once
// The pop-up manager of a screen: an information or question pop-up (PopUpInfo) and the
// password prompt (PopUpPassword), each hidden when the manager starts. A question keeps two
// pending actions, run by the pop-up's buttons (Option1 / Option2, or the pop-up's own Ok /
// Close) at most once: running one clears both.

#include <functional>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class PopUpInfo;
class PopUpPassword;

class Popup : public Component {
public:
    Ref<PopUpInfo> PopupObject;
    Ref<PopUpPassword> PopupPasswordObject;
    std::function<void()> callBack1Tmp;
    std::function<void()> callBack2Tmp;

    // The live pop-up manager of the current world, or null.
    static Popup* Pop();

    void ShowPopup(const std::string& text);
    void ShowPopupPassword();
    void Asking(const std::string& header, std::function<void()> callback1, std::function<void()> callback2);
    // The prompt's confirm action gets the typed password.
    void AskingPassword(const std::string& header, std::function<void(const std::string&)> callback1,
                        std::function<void()> callback2);
    void Option1();
    void Option2();
    // Runs nothing and hides the pop-up.
    void Hide();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
