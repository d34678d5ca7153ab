#pragma once
// How the match rules reach the match HUD (Korvo::Hud) and the kill badges: by named
// messages to their objects, so the rules run unchanged while those screens are absent.
// With no HUD, or a HUD without a handler of that name, nothing happens.
//
// Messages to the HUD object (argument type in brackets):
//   "SetCountdownText" [std::string]  the countdown text before the plane ("" clears it)
//   "SetAliveText"     [std::string]  the players-alive text ("" clears it)
//   "ShowBanner"       [HudLink::Banner]  banner text for Seconds from now
//   "HideMap"          []             hide the full map and the minimap, when it has them
//   "OpenPanelByName"  [std::string]  open the named page ("Win", "Lose"); the panel switcher
//                                    of the scene with that page opens it (PanelsManager), and
//                                    the HUD hears of it as well when it is another object
//   "ShowKillFeed"     [HudLink::Kill]  the kill feed pop-up of the local player's kill
//   "HitConfirm"       []             a shot of the local player hurt someone
// Message to the kill-badge list object:
//   "PushKillText"     [HudLink::Kill]  one badge: killer, kill type, victim

#include <optional>
#include <string>

class GameObject;

class HudLink {
public:
    struct Banner {
        std::string Text;
        float Seconds = 0.0f;
    };
    // A kill as the score keeper shows it. Names are absent for an id with no registry entry.
    struct Kill {
        std::optional<std::string> Killer;
        std::optional<std::string> Victim;
        std::string KillType;
        int KillerScore = 0;
    };

    // The HUD object of the current world, or null.
    static GameObject* Hud();

    static void SetCountdownText(const std::string& text);
    static void SetAliveText(const std::string& text);
    static void ShowBanner(const std::string& text, float seconds);
    static void HideMap();
    static void OpenPanelByName(const std::string& name);
    static void ShowKillFeed(const Kill& kill);
    static void HitConfirm();
    // To the kill-badge list's object (when given).
    static void PushKillText(GameObject* badges, const Kill& kill);
};
