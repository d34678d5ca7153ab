#pragma once
// The "connecting" screen: a busy indicator and a text that turns to the time-out message
// Timeout seconds after the screen opened. It does not cancel the attempt; the session's own
// screen changes normally replace it first.

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiText;

class ConnectingEvent : public Component {
public:
    Ref<UiText> TextInfo;
    float Timeout = 10.0f;
    Ref<GameObject> Preloading;
    double timeTemp = 0.0;
    bool conneted = false;  // nothing sets it: the time-out always applies
    std::string Shown;      // the text shown (also without a label)

protected:
    void OnEnable() override;
    void Update() override;

private:
    void Show(const std::string& text);
};
