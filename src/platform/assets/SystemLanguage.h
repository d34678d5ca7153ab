#pragma once
// The device language as an English name: "English", "French", "German", "Japanese",
// "ChineseSimplified", ... or "Unknown".

#include <string>
#include <string_view>

class SystemLanguage {
public:
    // The override when set, else the first locale found in LANGUAGE (its first entry),
    // LC_ALL, LC_MESSAGES, LANG; "Unknown" when none is set or the language is not known.
    static std::string Name();
    // Whether Name() is "Chinese", "ChineseSimplified" or "ChineseTraditional".
    static bool IsChinese();

    // The name of a locale such as "fr_FR.UTF-8", "pt-BR", "zh_Hant_TW" or "sr_RS@latin":
    // Chinese by script or region (Hans, CN, SG, MY: simplified; Hant, TW, HK, MO:
    // traditional; bare "zh": "Chinese"); "C" and "POSIX" are English.
    static std::string FromLocale(std::string_view locale);

    // Makes Name() answer `name` (tests, the --language flag). A known name in any letter
    // case or a locale ("de", "zh_TW") is turned into its canonical name; anything else is
    // kept as given, with a warning.
    static void SetOverride(std::string name);
    static void ClearOverride();
    static bool HasOverride();
};
