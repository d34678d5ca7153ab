#pragma once
// The main menu's level list: one button (LevelPrefab, a rectangle template carrying a
// GUILevelPresetSelector) per preset of the level table, in order, under Canvas, each
// placed at (5, -i * (h + 5)) with h the template's height; Canvas becomes as tall as the
// list, (h + 5) per preset.

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

class RectTransform;

class GUILevelPresetsLoader : public Component {
public:
    TemplateRef LevelPrefab;
    Ref<RectTransform> Canvas;

    void DrawGameLobby();
    void ClearCanvas();

protected:
    void Start() override { DrawGameLobby(); }
};
