#pragma once
// A panel switcher: a set of named pages (page objects, in scene order) of which one is open
// at a time. The name of a page is its object's name; the first page of that name is used.
//
// Contract for every screen that plugs in (menus, the match HUD, in-game pages):
//   - a switcher lists its page objects in `Pages`; each gets a PanelInstance when it has
//     none (one in data may set LockMouse);
//   - pages are opened and closed by name, in code or with the named messages below
//     (argument: the page name as std::string): "OpenPanelByName",
//     "OpenPanelByNameNoPreviousSave", "TogglePanelByName", "ClosePanelByName", and without
//     argument "CloseAllPanels", "DisableAllPanels", "OpenPreviousPanel";
//   - code that does not know which switcher holds a page (the match rules' "Win" and
//     "Lose", the keys' "InGameMenu", "Inventory", "Map"...) goes through the scene-wide
//     operations (OpenInTheScene, ToggleInTheScene, CloseInTheScene): the first switcher of
//     the scene with a page of that name acts, so page names are unique within a scene;
//   - opening a page whose LockMouse is false frees the pointer; a switcher derived from
//     this one may keep the pointer in step every frame instead (the HUD does);
//   - a page with an animation controller (bool parameter "Open") is hidden when its
//     closing animation sends "Closed", or after CloseTimeout seconds at the latest, and
//     only if it was not opened again in the meantime; a page without one is hidden at once.
//
// Index: fields · opening · closing · previous page · scene-wide.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class PanelInstance;
class World;

class PanelsManager : public Component {
public:
    std::vector<Ref<GameObject>> Pages;
    Ref<PanelInstance> currentPanel;
    Ref<PanelInstance> setPreviousPanel;
    bool OpenFirstPage = true;   // open the first page when created
    float CloseTimeout = 1.0f;   // seconds a closing animation may take at most

    // ---- Opening ----
    void OpenPanel(PanelInstance* page);
    void OpenPanelByName(const std::string& name);
    void OpenPanelByNameNoPreviousSave(const std::string& name);
    // Opens the named page when it is hidden (true); closes it when shown (false); false and
    // nothing changed when no page has that name.
    bool TogglePanelByName(const std::string& name);
    void TogglePanel(const std::string& name);  // the message form
    bool IsPanelOpened(const std::string& name) const;
    // The page of that name (its PanelInstance, added when absent), or null.
    PanelInstance* Page(const std::string& name);
    bool HasPage(const std::string& name) const;

    // ---- Closing ----
    void ClosePanel(PanelInstance* page);
    void ClosePanelByName(const std::string& name);
    void CloseAllPanels();
    void DisableAllPanels();
    void CloseAllPanelsInTheScene();

    // ---- Previous page ----
    void SetPreviousPanel(PanelInstance* page);
    void OpenPreviousPanel();

    // ---- Scene-wide: the first switcher of `world` with a page of that name ----
    static PanelsManager* WithPage(World& world, const std::string& name);
    static bool OpenInTheScene(World& world, const std::string& name);
    static bool ToggleInTheScene(World& world, const std::string& name);
    static bool CloseInTheScene(World& world, const std::string& name);
    static bool IsOpenInTheScene(World& world, const std::string& name);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    PanelInstance* InstanceOf(GameObject* page);
    void EnsureInstances();
    void HideAfterClosing(PanelInstance* page);

    struct Closing {
        Ref<PanelInstance> page;
        std::uint64_t openings = 0;  // the page's openings when it began to close
        double deadline = 0.0;       // hidden by then at the latest
    };
    std::vector<Closing> closing_;
};
