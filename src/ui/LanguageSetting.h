#pragma once
// The language buttons of the settings pages: "SetLanguage" with "DefaultLanguage" or
// "ChineseSimplified" switches every localized text of the running game at once and is kept
// for the next start (Languages); any other name is refused with a logged warning.

#include <string>

#include "platform/scene/Component.h"

class LanguageSetting : public Component {
public:
    void SetLanguage(const std::string& name);
};
