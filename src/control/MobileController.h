#pragma once
// The touch front end of the player controller: the on-screen stick ("Horizontal",
// "Vertical"), the look pad ("Touch X", "Touch Y", times AimSensitivity), the held buttons
// "Jump" and "Touch Fire1", and operations the on-screen buttons call by named message
// (their layout is data: data/templates/ui/TouchControls.json). Its controls show while
// there is a playing character and hide otherwise. Once it has driven a character the
// pointer lock stays off for the rest of the run.

#include <vector>

#include "platform/scene/Component.h"

class FPSController;

class MobileController : public Component {
public:
    float AimSensitivity = 0.1f;
    // The ranges the layout is kept within at start (clamped with a logged error naming the
    // field): AimSensitivity and a TouchPad's sensitivity; the size of a control of fixed
    // size, in the canvas's reference units (720 high: 104 is 9 mm on a 6-inch phone).
    static constexpr float kMinSensitivity = 0.005f, kMaxSensitivity = 2.0f;
    static constexpr float kMinTouchSize = 104.0f, kMaxTouchSize = 360.0f;
    std::vector<Ref<GameObject>> controls;  // empty at start: every direct child

    // Button operations; nothing without a playing character with a controller.
    void SwithView();
    void SwithSideView();
    void Zoom();
    void Interactive();
    void Reload();
    void Sit();
    void OpenMap();
    void OpenInventory();
    void ToggleChat();  // opens or closes the match's chat line
    void SetVisible(bool visible);

protected:
    void Start() override;
    void Update() override;

private:
    void CheckLayout();
    FPSController* Controller() const;
    void TogglePanel(const char* panel);
};
