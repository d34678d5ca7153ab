#pragma once
// One button of the level list: shows its preset's picture, localized name and detail, and
// choosing it makes the preset the main menu's level, then goes back to the menu's previous
// page. It also marks itself (Selected) while its preset is the menu's level.

#include <optional>

#include "core/LevelPreset.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiImage;
class UiText;

class GUILevelPresetSelector : public Component {
public:
    std::optional<LevelPreset> Level;
    Ref<UiImage> Icon;
    Ref<UiText> Name;
    Ref<UiText> Detail;
    Ref<GameObject> Selected;  // shown while this is the menu's level
    int Index = 0;

    void SetLevel(const LevelPreset& level, int index);
    void Select();

protected:
    void Start() override;
    void Update() override;

private:
    void Show();
};
