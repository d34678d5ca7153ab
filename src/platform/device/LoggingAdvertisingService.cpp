/*
 * Answers each advertising request with a log line; only the two banner calls also change state,
 * the flag that bannerShown reads back.
 */
#include "platform/device/LoggingAdvertisingService.h"

#include <string>

#include "platform/log/Log.h"

void LoggingAdvertisingService::ShowBanner() {
    banner_ = true;
    Log::Info("Advertising: show banner");
}

void LoggingAdvertisingService::HideBanner() {
    banner_ = false;
    Log::Info("Advertising: hide banner");
}

void LoggingAdvertisingService::ShowInterstitial() { Log::Info("Advertising: show interstitial"); }

void LoggingAdvertisingService::OpenPage(AdvertisingPage page) {
    Log::Info("Advertising: open " + std::string(AdvertisingPageName(page)) + " page");
}
