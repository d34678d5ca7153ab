/*
 * Runs scripted interface steps one at a time. Parse splits the list, Update paces the steps by
 * frames and by the clock, and Run tries a step as a wait, a page, a pop-up and then a button,
 * stopping at the first that takes it.
 */
#include "ui/ScreenSteps.h"

#include <cstdlib>

#include "core/Localization.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiButton.h"
#include "ui/PanelsManager.h"
#include "ui/Popup.h"

std::vector<std::string> ScreenSteps::Parse(const std::string& list) {
    std::vector<std::string> steps;
    size_t from = 0;
    // After a trailing comma from equals the size and substr gives an empty step, which is
    // dropped: "a,,b," yields a and b.
    while (from <= list.size()) {
        const size_t comma = list.find(',', from);
        const std::string step = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!step.empty()) steps.push_back(step);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return steps;
}

void ScreenSteps::Update() {
    // frames_ keeps counting during a wait, so the frame pause and the wait overlap rather than
    // add up.
    if (next_ >= Steps.size() || ++frames_ < FramesPerStep || world().time() < waitUntil_) return;
    frames_ = 0;
    // next_ moves on before Run acts, so a step that finds nothing is not tried again.
    Run(Steps[next_++]);
}

void ScreenSteps::Run(const std::string& step) {
    if (step.rfind("wait:", 0) == 0) {  // "wait:SECONDS" before the next step
        waitUntil_ = world().time() + std::atof(step.c_str() + 5);
        return;
    }
    if (PanelsManager::OpenInTheScene(world(), step)) return;
    if (Popup* pop = Popup::Pop(); pop && (step == "PasswordPrompt" || step == "InfoPopup")) {
        if (step == "PasswordPrompt") pop->ShowPopupPassword();
        else pop->ShowPopup(Localization::Get("PopupUnableToConnect"));
        return;
    }
    for (UiButton* button : world().FindObjectsOfType<UiButton>())
        if (button->gameObject().name() == step && button->Press()) return;
    Log::Warning("ui steps: nothing called \"" + step + "\" to open or press");
}

KORVO_COMPONENT(ScreenSteps, Field("Steps", &ScreenSteps::Steps), Field("FramesPerStep", &ScreenSteps::FramesPerStep))
