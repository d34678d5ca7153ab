/*
 * Keeps one advertising service per world, in a slot among the world's statics. Of fills an empty
 * slot with the logging service, Current does the same for the current world, and Install replaces
 * what the slot holds.
 */
#include "platform/device/AdvertisingService.h"

#include "platform/device/LoggingAdvertisingService.h"
#include "platform/scene/World.h"

namespace {
struct AdvertisingSlot {
    std::unique_ptr<AdvertisingService> service;
};
}  // namespace

std::string_view AdvertisingPageName(AdvertisingPage page) {
    switch (page) {
        case AdvertisingPage::Ranking: return "ranking";
        case AdvertisingPage::Rating: return "rating";
        case AdvertisingPage::MoreGames: return "more games";
        case AdvertisingPage::Privacy: return "privacy";
        case AdvertisingPage::Menu: return "menu";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "unknown";
}

AdvertisingService& AdvertisingService::Of(World& world) {
    auto& slot = world.Statics<AdvertisingSlot>();
    if (!slot.service) slot.service = std::make_unique<LoggingAdvertisingService>();
    return *slot.service;
}

AdvertisingService& AdvertisingService::Current() { return Of(World::Current()); }

void AdvertisingService::Install(World& world, std::unique_ptr<AdvertisingService> service) {
    // The former service is destroyed here, so references obtained earlier from Of must not be
    // used again.
    world.Statics<AdvertisingSlot>().service = std::move(service);
}
