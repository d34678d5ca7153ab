/*
 * Rebuilds the level list from the level table. DrawGameLobby clears the canvas, instantiates a
 * button for each preset, hands it the preset with its table index and stacks it below the one
 * before. Both the component's start and the DrawGameLobby message lead there, so a repeated call
 * replaces the rows instead of adding to them.
 */
#include "ui/GUILevelPresetsLoader.h"

#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "ui/GUILevelPresetSelector.h"

void GUILevelPresetsLoader::ClearCanvas() {
    RectTransform* canvas = Canvas.Get();
    if (!canvas) return;
    const std::vector<Transform*> children = canvas->transform().children();  // a copy: destroying detaches
    for (Transform* child : children) world().Destroy(&child->gameObject());
}

void GUILevelPresetsLoader::DrawGameLobby() {
    RectTransform* canvas = Canvas.Get();
    const LevelManager* levels = Korvo::levelManager().Get();
    // Checked before clearing, so a missing table or template leaves the present rows standing.
    if (!canvas || LevelPrefab.empty() || !levels) return;
    ClearCanvas();
    float height = 0.0f;
    const int count = static_cast<int>(levels->LevelPresets.size());
    for (int i = 0; i < count; ++i) {
        GameObject* button = world().Instantiate(LevelPrefab, Vector3(0), Quaternion(1, 0, 0, 0), &canvas->transform());
        if (!button) return;
        if (auto* selector = button->GetComponent<GUILevelPresetSelector>()) selector->SetLevel(levels->LevelPresets[i], i);
        if (auto* rect = button->GetComponent<RectTransform>()) {
            height = rect->rectSize().y;
            // With buttons 40 high, the third one (i = 2) sits at y = -90.
            rect->anchoredPosition = {5.0f, -static_cast<float>(i) * (height + 5.0f)};
        }
    }
    // Three presets of height 40 give 135, which includes the gap under the last one; an empty
    // table gives 0.
    canvas->SetHeight((height + 5.0f) * static_cast<float>(count));
}

KORVO_COMPONENT(GUILevelPresetsLoader, Field("LevelPrefab", &GUILevelPresetsLoader::LevelPrefab),
                Field("Canvas", &GUILevelPresetsLoader::Canvas), Message("DrawGameLobby", &GUILevelPresetsLoader::DrawGameLobby))
