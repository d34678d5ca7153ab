/*
 * Checks a requested language name, stores it as the player's choice and applies it.
 */
#include "ui/LanguageSetting.h"

#include "core/Languages.h"
#include "core/Localization.h"
#include "platform/store/Prefs.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"

void LanguageSetting::SetLanguage(const std::string& name) {
    if (name != "DefaultLanguage" && name != "ChineseSimplified") {
        Log::Warning("Settings: no language called \"" + name + "\"");
        return;
    }
    // Stored even when that language is already active, so choosing the current one is remembered
    // too; only the switch itself is skipped.
    Prefs::SetString(Languages::kChosenLanguageKey, name);
    if (name != Localization::language()) Localization::SetLanguage(name);
}

KORVO_COMPONENT(LanguageSetting, Message("SetLanguage", &LanguageSetting::SetLanguage))
