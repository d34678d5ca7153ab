#pragma once
// Stand-ins for the match HUD and the kill-badge list that record the named messages the
// match rules send them, and a bed of a host (with optional remote clients) running the
// battle-royale rules from a data template.

#include <string>
#include <vector>

#include "match/HudLink.h"
#include "platform/scene/Component.h"

class World;

// The long-lived parts of a peer that the boot scene holds (the shipped item catalogue and
// the game state), registered and kept across the load of a level.
void AddBootParts(World& world);

class RecordingHud : public Component {
public:
    std::vector<std::string> countdownTexts;
    std::vector<std::string> aliveTexts;
    std::vector<HudLink::Banner> banners;
    std::vector<std::string> panels;
    std::vector<HudLink::Kill> killFeed;
    int hideMapCalls = 0;

    void SetCountdownText(const std::string& text) { countdownTexts.push_back(text); }
    void SetAliveText(const std::string& text) { aliveTexts.push_back(text); }
    void ShowBanner(const HudLink::Banner& banner) { banners.push_back(banner); }
    void OpenPanelByName(const std::string& name) { panels.push_back(name); }
    void ShowKillFeed(const HudLink::Kill& kill) { killFeed.push_back(kill); }
    void HideMap() { ++hideMapCalls; }
    // Banners whose text is not the waiting banner.
    std::vector<std::string> BannerTexts(const std::string& except) const;
};

class RecordingBadges : public Component {
public:
    std::vector<HudLink::Kill> badges;
    void PushKillText(const HudLink::Kill& kill) { badges.push_back(kill); }
};
