#include "core/Languages.h"

#include "core/Localization.h"
#include "platform/assets/SystemLanguage.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"

bool Languages::isInitLanguages = false;

void Languages::Init() {
    if (isInitLanguages) return;
    // Set first: switching the language re-applies Localize elements, which ask for texts
    // and would come back here.
    isInitLanguages = true;
    Log::Info("[Languages] Init called.");
    const char* language = SystemLanguage::IsChinese() ? "ChineseSimplified" : "DefaultLanguage";
    Localization::SetLanguage(language);
    Log::Info(std::string("[Languages] Language set to: ") + language);
    Log::Info("[Languages] systemLanguage is: " + SystemLanguage::Name());
}

KORVO_COMPONENT(Languages)
