/*
 * Runs the connecting screen's timer: enabling it restarts the clock and text, and each update
 * compares world time with that start.
 */
#include "net/ConnectingEvent.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiText.h"

void ConnectingEvent::Show(const std::string& text) {
    Shown = text;
    // The text is recorded even without a label, since Update tests the recorded copy.
    if (UiText* label = TextInfo.Get()) label->SetText(text);
}

void ConnectingEvent::OnEnable() {
    if (GameObject* busy = Preloading.Get()) busy->SetActive(true);
    conneted = false;
    timeTemp = world().time();
    Show("Connecting to server");
}

void ConnectingEvent::Update() {
    // Opened at time 100 with a Timeout of 10, the screen keeps waiting until the clock reaches
    // 110.
    if (conneted || world().time() < timeTemp + Timeout) return;
    // Later updates come here again, so the comparison keeps the label from being set each time.
    // Both literals must stay identical.
    if (Shown != "Connecting Time out") Show("Connecting Time out");
    if (GameObject* busy = Preloading.Get()) busy->SetActive(false);
}

KORVO_COMPONENT(ConnectingEvent, Field("TextInfo", &ConnectingEvent::TextInfo), Field("Timeout", &ConnectingEvent::Timeout),
                Field("Preloading", &ConnectingEvent::Preloading))
