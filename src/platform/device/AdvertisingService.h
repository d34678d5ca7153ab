#pragma once
// The advertising service the menus and match screens call: a banner shown or hidden, an
// interstitial advert, and the service's pages. The default service only logs what it was
// asked (LoggingAdvertisingService); a real one is installed per world with Install.

#include <memory>
#include <string_view>

class World;

enum class AdvertisingPage { Ranking, Rating, MoreGames, Privacy, Menu };

std::string_view AdvertisingPageName(AdvertisingPage page);

class AdvertisingService {
public:
    virtual ~AdvertisingService() = default;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    virtual bool bannerShown() const = 0;
    virtual void ShowInterstitial() = 0;
    virtual void OpenPage(AdvertisingPage page) = 0;

    // The service of the current world (the logging one until another is installed).
    static AdvertisingService& Current();
    static AdvertisingService& Of(World& world);
    // Installs `service` for `world`; null reinstalls the logging one.
    static void Install(World& world, std::unique_ptr<AdvertisingService> service);
};
