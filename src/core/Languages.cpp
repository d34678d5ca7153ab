#include "core/Languages.h"

#include <string>

#include "core/Localization.h"
#include "platform/assets/SystemLanguage.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/store/Prefs.h"

bool Languages::isInitLanguages = false;

void Languages::Init() {
    if (isInitLanguages) return;
    // Set first: switching the language re-applies Localize elements, which ask for texts
    // and would come back here.
    isInitLanguages = true;
    Log::Info("[Languages] Init called.");
    std::string language = SystemLanguage::IsChinese() ? "ChineseSimplified" : "DefaultLanguage";
    // The player's choice in the settings, unless the command line names a language.
    const std::string chosen = Prefs::GetString(kChosenLanguageKey, "");
    if (!SystemLanguage::HasOverride() && (chosen == "DefaultLanguage" || chosen == "ChineseSimplified")) language = chosen;
    Localization::SetLanguage(language);
    Log::Info("[Languages] Language set to: " + language);
    Log::Info("[Languages] systemLanguage is: " + SystemLanguage::Name());
}

KORVO_COMPONENT(Languages)
