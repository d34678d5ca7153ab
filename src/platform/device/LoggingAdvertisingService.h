#pragma once
// The advertising service of builds without an advertising network: every request is
// logged ("Advertising: show banner") and the banner state is kept, nothing is shown.

#include "platform/device/AdvertisingService.h"

class LoggingAdvertisingService : public AdvertisingService {
public:
    void ShowBanner() override;
    void HideBanner() override;
    bool bannerShown() const override { return banner_; }
    void ShowInterstitial() override;
    void OpenPage(AdvertisingPage page) override;

private:
    bool banner_ = false;
};
