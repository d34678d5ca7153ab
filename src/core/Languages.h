#pragma once
// Chooses the language once per process from the device's system language: any Chinese
// variant gets "ChineseSimplified", everything else "DefaultLanguage". A language the player
// chose in the settings (kept under kChosenLanguageKey) comes first, and a language named on
// the command line before both.

#include "platform/scene/Component.h"

class Languages : public Component {
public:
    static constexpr const char* kChosenLanguageKey = "language";
    static bool isInitLanguages;
    static void Init();

protected:
    void Awake() override { Init(); }
};
