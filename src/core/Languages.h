#pragma once
// Chooses the language once per process from the device's system language: any Chinese
// variant gets "ChineseSimplified", everything else "DefaultLanguage".

#include "platform/scene/Component.h"

class Languages : public Component {
public:
    static bool isInitLanguages;
    static void Init();

protected:
    void Awake() override { Init(); }
};
