#pragma once
// Fills a drop-down's options from the localization table (one key per option, in order),
// when it starts and whenever the language changes; the chosen index is kept.

#include <string>
#include <vector>

#include "platform/scene/Component.h"

class LocalizeOptions : public Component {
public:
    std::vector<std::string> Keys;

    void Apply();

protected:
    void Start() override { Apply(); }
    void Update() override;

private:
    std::string appliedLanguage_;
};
