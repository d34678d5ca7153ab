/*
 * Keeps a drop-down's texts in the current language by comparing, each frame, the language last
 * applied with the table's.
 */
#include "ui/LocalizeOptions.h"

#include "core/Localization.h"
#include "platform/scene/ComponentType.h"
#include "platform/ui/UiDropdown.h"

void LocalizeOptions::Apply() {
    // Recorded before the drop-down is looked up, so an object without one does not call Apply
    // again every frame.
    appliedLanguage_ = Localization::language();
    UiDropdown* dropdown = GetComponent<UiDropdown>();
    if (!dropdown) return;
    std::vector<std::string> texts;
    for (const std::string& key : Keys) texts.push_back(Localization::Get(key));
    const int chosen = dropdown->value;
    dropdown->ClearOptions();
    dropdown->AddOptions(texts);
    // Set without notifying, so a change of language does not pass for a choice by the player.
    dropdown->SetValueWithoutNotify(chosen);
}

void LocalizeOptions::Update() {
    if (appliedLanguage_ != Localization::language()) Apply();
}

KORVO_COMPONENT(LocalizeOptions, Field("Keys", &LocalizeOptions::Keys))
