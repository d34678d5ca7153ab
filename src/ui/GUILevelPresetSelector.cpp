/*
 * Fills a level button from a preset and passes the player's choice on to the main menu. SetLevel
 * stores the preset with its index and draws at once; Start draws again, which does nothing while
 * no preset is set. Update compares Index with the menu's SceneStart each frame, so the mark
 * follows a choice made through another button too. Select reports the same Index, so it has to be
 * the number by which the menu knows the preset.
 */
#include "ui/GUILevelPresetSelector.h"

#include "core/Localization.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"
#include "ui/MainMenuManager.h"

void GUILevelPresetSelector::SetLevel(const LevelPreset& level, int index) {
    Level = level;
    Index = index;
    Show();
}

void GUILevelPresetSelector::Start() { Show(); }

void GUILevelPresetSelector::Show() {
    if (!Level) return;
    if (UiImage* icon = Icon.Get()) {
        // Without a picture the texts take the icon's place.
        const bool hasIcon = !Level->Icon.empty();
        if (hasIcon) icon->SetSprite(Level->Icon.path);
        icon->gameObject().SetActive(hasIcon);
        if (!hasIcon)
            for (UiText* text : {Name.Get(), Detail.Get()})
                if (RectTransform* r = text ? text->rectTransform() : nullptr) r->anchoredPosition.x = 32.0f;
    }
    if (UiText* name = Name.Get()) name->SetText(Localization::Get(Level->LevelName));
    if (UiText* detail = Detail.Get()) detail->SetText(Localization::Get(Level->Detail));
}

void GUILevelPresetSelector::Update() {
    GameObject* mark = Selected.Get();
    const MainMenuManager* menu = world().FindObjectOfType<MainMenuManager>();
    // With no menu in the scene the mark keeps its last state.
    if (mark && menu) mark->SetActive(menu->SceneStart == Index);
}

void GUILevelPresetSelector::Select() {
    MainMenuManager* menu = world().FindObjectOfType<MainMenuManager>();
    // A button that was never given a preset ignores the choice, so its default Index of 0 does
    // not reach the menu.
    if (!menu || !Level) return;
    menu->LevelSelected(Index);
    menu->OpenPreviousPanel();
}

KORVO_COMPONENT(GUILevelPresetSelector, Field("Icon", &GUILevelPresetSelector::Icon),
                Field("Name", &GUILevelPresetSelector::Name), Field("Detail", &GUILevelPresetSelector::Detail),
                Field("Selected", &GUILevelPresetSelector::Selected), Field("Index", &GUILevelPresetSelector::Index),
                Message("Select", &GUILevelPresetSelector::Select))
