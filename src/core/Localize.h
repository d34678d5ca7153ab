#pragma once
// Fills an interface element from the localization table when it is created: a text
// label gets the text for Key; a picture (or raw texture) element gets the picture at the
// per-language folder ("FilePath") followed by the text for Key. Elements register
// themselves so that a language switch re-applies them.

#include <string>

#include "platform/scene/Component.h"

class Localize : public Component {
public:
    std::string Key;
    std::string filePath;

    void LoadKey();

protected:
    void Awake() override;
};
