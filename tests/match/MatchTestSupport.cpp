#include "MatchTestSupport.h"

#include "platform/scene/ComponentType.h"

std::vector<std::string> RecordingHud::BannerTexts(const std::string& except) const {
    std::vector<std::string> out;
    for (const auto& b : banners)
        if (b.Text != except) out.push_back(b.Text);
    return out;
}

KORVO_COMPONENT(RecordingHud, Message("SetCountdownText", &RecordingHud::SetCountdownText),
                Message("SetAliveText", &RecordingHud::SetAliveText), Message("ShowBanner", &RecordingHud::ShowBanner),
                Message("OpenPanelByName", &RecordingHud::OpenPanelByName),
                Message("ShowKillFeed", &RecordingHud::ShowKillFeed), Message("HideMap", &RecordingHud::HideMap))
KORVO_COMPONENT(RecordingBadges, Message("PushKillText", &RecordingBadges::PushKillText))
