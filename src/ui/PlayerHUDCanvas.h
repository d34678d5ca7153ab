#pragma once
// The match HUD (Korvo.Hud): the instruments under `Canvas`, shown while the local player
// plays a live character, and the in-match pages ("Inventory", "Map", "Scoreboard", ...) of
// which at most one is open. Pages are named by their objects; any page listed in `Pages`
// can be opened, closed and toggled by name, by the input front ends (named messages
// "TogglePanelByName", "OpenPanelByName", "ClosePanelByName", "CloseAllPanels"), by the
// touch buttons and by the match rules, so another panel switcher can drive them the same
// way. While a page is open the pointer is free and the touch controls are hidden, except
// for the pages listed in LockMousePages (the scoreboard), which leave the controls live.
//
// Messages from the match rules (see HudLink): "SetCountdownText", "SetAliveText",
// "ShowBanner", "HideMap", "ShowKillFeed"; from the player manager: "HitConfirm".

#include <cstdint>
#include <string>
#include <vector>

#include "match/HudLink.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class Crosshair;
class KillFeedPopup;
class Minimap;
class UiText;
class ValueBar;

class PlayerHUDCanvas : public Component {
public:
    Ref<GameObject> Canvas;  // the instruments; hidden while there is nothing to play
    std::vector<Ref<GameObject>> Pages;
    std::vector<std::string> LockMousePages;
    std::string OpenAtStart;  // a page opened when the HUD starts ("" for none)
    Ref<ValueBar> HPbar;
    Ref<ValueBar> ArmorBar;
    Ref<ValueBar> BoostBar;  // painkiller doses (Pill of PillMax); hidden at 0
    Ref<GameObject> SurvivalBars;  // shown when the character has hunger and thirst
    Ref<ValueBar> FoodBar;
    Ref<ValueBar> WaterBar;
    Ref<GameObject> MiniMap;
    Ref<Minimap> Map;  // the full map of the "Map" page
    Ref<GameObject> FuelPanel;  // the fuel gauge: shown while the character rides a car
    Ref<ValueBar> FuelBar;      // litres in the tank, of the tank's capacity
    Ref<GameObject> AmmoPanel;
    Ref<UiText> AmmoText;
    Ref<UiText> WeaponText;  // the name of the item in the hands
    Ref<GameObject> ZonePanel;  // the zone countdown and the players alive: shown in a match
    Ref<UiText> AliveText;
    Ref<UiText> ZoneTimeText;  // the countdown to the next circle, kept while the minimap is hidden
    Ref<UiText> CountdownText;
    Ref<UiText> BroadcastText;
    Ref<GameObject> BroadcastPanel;  // the banner's frame, shown with its text
    Ref<UiText> PromptText;  // jump out of the plane, open the parachute
    Ref<GameObject> PromptPanel;  // the prompt's frame, shown with its text
    Ref<GameObject> ZoneWarning;  // shown while the character is outside the closing circle
    Ref<Crosshair> CrosshairMarks;
    Ref<KillFeedPopup> KillFeed;

    double broadcastingTime = 0.0;
    float broadcastDuration = 0.0f;
    std::string broadcastText;

    // ---- Pages ----
    GameObject* FindPage(const std::string& name) const;
    void OpenPanelByName(const std::string& name);
    void ClosePanelByName(const std::string& name);
    bool TogglePanelByName(const std::string& name);
    void CloseAllPanels();
    bool IsPanelOpened(const std::string& name) const;
    // The open page, or null.
    GameObject* OpenPage() const;
    void ResetAllHud() { CloseAllPanels(); }

    void BroadcastingText(const std::string& text, float time);
    // True while the instruments are up (a live playing character).
    bool IsUp() const { return up_; }
    // True while the controls are live: up, and no page open that frees the pointer.
    bool ControlsLive() const { return live_; }

    // Message handlers.
    void SetCountdownText(const std::string& text);
    void SetAliveText(const std::string& text);
    void ShowBanner(const HudLink::Banner& banner);
    void HideMap();
    void ShowKillFeed(const HudLink::Kill& kill);
    void HitConfirm();
    void OnToggle(const std::string& name) { TogglePanelByName(name); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void FeedInstruments(class CharacterSystem& character);
    void ApplyLive(bool live);

    bool up_ = false;
    bool live_ = false;
    bool liveKnown_ = false;
    bool overlayChecked_ = false;  // the first start's controls overlay met the open page
    std::uint64_t mapHiddenFrame_ = 0;
    bool mapHidden_ = false;
};
