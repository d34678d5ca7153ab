#pragma once
// Walks the interface through a list of steps, one every FramesPerStep frames, the way a
// player would (the `--ui-steps` flag of korvo, for screenshots and quick checks): a step
// names a page, which the panel switcher holding it opens; "PasswordPrompt" or
// "InfoPopup" show the pop-up manager's prompt or pop-up; any other name presses the shown
// button of that name; "wait:SECONDS" holds the next step back that long. A step that finds nothing is logged and skipped. The object survives
// scene loads, so steps may cross from the menu into a match.

#include <string>
#include <vector>

#include "platform/scene/Component.h"

class ScreenSteps : public Component {
public:
    std::vector<std::string> Steps;
    int FramesPerStep = 10;

    // "a,b,c" into steps.
    static std::vector<std::string> Parse(const std::string& list);

protected:
    void Update() override;

private:
    void Run(const std::string& step);
    size_t next_ = 0;
    int frames_ = 0;
    double waitUntil_ = 0.0;
};
