/*
 * Each call looks up the HUD object of the current world anew and sends it a message whose name
 * and argument type must match the handler's. Kill badges go to the object passed in instead.
 */
#include "match/HudLink.h"

#include "core/Korvo.h"
#include "platform/scene/World.h"
#include "ui/PanelsManager.h"

namespace {

template <class A>
void ToHud(const char* message, const A& arg) {
    if (GameObject* hud = HudLink::Hud()) hud->world().SendMessage(*hud, message, arg);
}

}  // namespace

GameObject* HudLink::Hud() { return Korvo::Hud().Object(); }

void HudLink::SetCountdownText(const std::string& text) { ToHud("SetCountdownText", text); }
void HudLink::SetAliveText(const std::string& text) { ToHud("SetAliveText", text); }
void HudLink::ShowBanner(const std::string& text, float seconds) { ToHud("ShowBanner", Banner{text, seconds}); }
void HudLink::OpenPanelByName(const std::string& name) {
    PanelsManager* switcher = PanelsManager::WithPage(World::Current(), name);
    if (switcher) switcher->OpenPanelByName(name);
    // A switcher on the HUD object has already opened the page by the direct call, so the message
    // is left out there. With no switcher, or one elsewhere, the HUD is told.
    if (!switcher || &switcher->gameObject() != Hud()) ToHud("OpenPanelByName", name);
}
void HudLink::ShowKillFeed(const Kill& kill) { ToHud("ShowKillFeed", kill); }

void HudLink::HideMap() {
    if (GameObject* hud = Hud()) hud->world().SendMessage(*hud, "HideMap");
}

void HudLink::HitConfirm() {
    if (GameObject* hud = Hud()) hud->world().SendMessage(*hud, "HitConfirm");
}

void HudLink::PushKillText(GameObject* badges, const Kill& kill) {
    if (badges) badges->world().SendMessage(*badges, "PushKillText", kill);
}
