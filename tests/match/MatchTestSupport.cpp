/*
 * Sets up the catalogue and game state that the tests' worlds start from, and registers the
 * recording components under the message names their senders use, so that each message ends up in
 * a list or counter a test can read.
 */
#include "MatchTestSupport.h"

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void AddBootParts(World& world) {
    GameObject* catalogue = world.Instantiate("items/ItemCatalogue");
    world.DontDestroyOnLoad(catalogue);
    // Runs after the catalogue is instantiated, because the lookup by type needs an ItemManager
    // already in the world.
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
    GameObject* game = world.CreateObject("GameManager");
    world.DontDestroyOnLoad(game);
    auto* gm = game->AddComponent<GameManager>();
    Korvo::gameManager().Set(gm, gm);
}

std::vector<std::string> RecordingHud::BannerTexts(const std::string& except) const {
    // Keeps the order of arrival and any repeats.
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
