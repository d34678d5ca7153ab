// The device bridge: which web addresses may be opened, toasts one after another, quitting,
// and the advertising service's default and replacement.
#include <gtest/gtest.h>

#include "platform/device/AdvertisingService.h"
#include "platform/device/Device.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

struct AddressCase {
    std::string url;
    bool allowed;
};

class WebAddress : public ::testing::TestWithParam<AddressCase> {};

// Keeps the system opener out of the tests: records what would have been opened.
class OpenerScope {
public:
    OpenerScope() {
        // The lambda holds this scope's address, so the scope must stay where it was built while
        // the opener is installed. Returning true makes OpenUrl report success for an allowed
        // address.
        Device::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // An empty function takes the recording opener out again, before the vector it writes to is
    // destroyed.
    ~OpenerScope() { Device::SetUrlOpener({}); }
    std::vector<std::string> opened;
};

}  // namespace

// Each address goes through the check alone and then through OpenUrl, so the two cannot disagree
// unnoticed. A refused address must give a reason, leave the opener uncalled and log exactly one
// warning; an allowed one reaches the opener once and logs none.
TEST_P(WebAddress, IsCheckedBeforeOpening) {
    const AddressCase& c = GetParam();
    std::string reason;
    EXPECT_EQ(Device::IsAllowedWebAddress(c.url, &reason), c.allowed) << c.url << ": " << reason;
    if (!c.allowed) {
        EXPECT_FALSE(reason.empty()) << c.url;
    }

    World world;
    world.MakeCurrent();
    OpenerScope opener;
    LogCapture log;
    EXPECT_EQ(Device::OpenUrl(c.url), c.allowed) << c.url;
    EXPECT_EQ(opener.opened.size(), c.allowed ? 1u : 0u) << c.url;
    EXPECT_EQ(log.Count(LogKind::Warning, "refusing to open"), c.allowed ? 0 : 1) << c.url;
}

// The address with the zero byte is built with an explicit length: 20 characters up to the slash,
// the zero and the x make 22. Without the length the string would end at the zero and look like an
// ordinary address. The last case is 3020 characters long and is refused although each character
// in it is harmless.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebAddress,
    ::testing::Values(
        AddressCase{"https://example.com", true}, AddressCase{"http://example.com/", true},
        AddressCase{"HTTPS://Example.COM/Path", true},
        AddressCase{"https://example.com/page?user=a&lang=zh-CN#top", true},
        AddressCase{"https://example.com/a%20b", true}, AddressCase{"http://127.0.0.1:8080/x", true},
        AddressCase{"http://[::1]:7777/", true},
        // Other schemes.
        AddressCase{"file:///etc/passwd", false}, AddressCase{"javascript:alert(1)", false},
        AddressCase{"ftp://example.com", false}, AddressCase{"example.com", false},
        AddressCase{"--help https://example.com", false}, AddressCase{"", false},
        // Shell metacharacters, quotes, spaces and control characters.
        AddressCase{"https://example.com/;reboot", false}, AddressCase{"https://example.com/$(id)", false},
        AddressCase{"https://example.com/`id`", false}, AddressCase{"https://example.com/a|b", false},
        AddressCase{"https://example.com/>out", false}, AddressCase{"https://example.com/a'b", false},
        AddressCase{"https://example.com/a\"b", false}, AddressCase{"https://example.com/a b", false},
        AddressCase{"https://example.com/\nrm", false}, AddressCase{"https://example.com/a\\b", false},
        AddressCase{"https://example.com/*", false}, AddressCase{std::string("https://example.com/\0x", 22), false},
        // Broken or misleading addresses.
        AddressCase{"https://", false}, AddressCase{"https:///path", false},
        AddressCase{"https://user@example.com", false}, AddressCase{"https://example.com:99999/", false},
        AddressCase{"https://example.com:/", false}, AddressCase{"https://-x.com", false},
        AddressCase{"https://example.com/%zz", false}, AddressCase{"https://example.com/%4", false},
        AddressCase{"https://例子.com", false}, AddressCase{"https://[::1/", false},
        AddressCase{"https://example.com/" + std::string(3000, 'a'), false}));

// The clock stands at 0.1 s for the first check and at 2.1 s for the second, when the 2 s of the
// first toast are over. The long toast is still there 3.4 s later and gone after 3.6 s. Its time
// therefore starts when it appears, not when it was queued behind the first.
TEST(DeviceTest, ToastsShowOneAfterAnother) {
    World world;
    world.MakeCurrent();
    EXPECT_EQ(Device::CurrentToast(world), nullptr);
    Device::ShowToast("Press back again to exit");
    Device::ShowToast("Saved", Device::kLongToast);
    world.Advance(0.1f);
    const Toast* t = Device::CurrentToast(world);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "Press back again to exit");
    world.AdvanceFrames(20, 0.1f);  // 2 s on screen
    t = Device::CurrentToast(world);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "Saved");
    world.AdvanceFrames(34, 0.1f);
    EXPECT_NE(Device::CurrentToast(world), nullptr);
    world.AdvanceFrames(2, 0.1f);
    EXPECT_EQ(Device::CurrentToast(world), nullptr);
}

// Twenty toasts are queued behind the one on screen, more than the queue holds. The overflow drops
// from the front of the waiting ones: t0 to t12 go, t13 to t19 remain, and the visible toast is
// not touched.
TEST(DeviceTest, ToastQueueIsBoundedAndTextCleaned) {
    World world;
    world.MakeCurrent();
    Device::ShowToast("first");
    ASSERT_NE(Device::CurrentToast(world), nullptr);  // on screen now
    // Each text ends in a control byte, which the comparison with plain "t13" below expects to be
    // gone.
    for (int i = 0; i < 20; ++i) Device::ShowToast("t" + std::to_string(i) + "\x01");
    EXPECT_EQ(Device::QueuedToasts(world), Device::kMaxQueuedToasts);
    EXPECT_EQ(Device::CurrentToast(world)->text, "first") << "the toast on screen stays";
    // One long frame outlasts the 2 s of the first toast and brings up the next one waiting.
    world.Advance(2.5f);
    EXPECT_EQ(Device::CurrentToast(world)->text, "t13") << "the oldest waiting ones made room; control bytes removed";
}

// Quit() takes no world and acts on the current one, where it raises a request that can be read
// back; the test program itself runs on.
TEST(DeviceTest, QuitAsksTheWorldToStop) {
    World world;
    world.MakeCurrent();
    EXPECT_FALSE(world.QuitRequested());
    Device::Quit();
    EXPECT_TRUE(world.QuitRequested());
}

TEST(AdvertisingTest, DefaultServiceLogsAndCanBeReplaced) {
    World world;
    world.MakeCurrent();
    LogCapture log;
    // This reference is used only until another service is installed; after each Install the test
    // asks Current() again.
    AdvertisingService& ads = AdvertisingService::Current();
    ads.ShowBanner();
    EXPECT_TRUE(ads.bannerShown());
    ads.HideBanner();
    ads.ShowInterstitial();
    ads.OpenPage(AdvertisingPage::MoreGames);
    EXPECT_FALSE(ads.bannerShown());
    EXPECT_EQ(log.Count(LogKind::Log, "Advertising: show banner"), 1);
    EXPECT_EQ(log.Count(LogKind::Log, "Advertising: hide banner"), 1);
    EXPECT_EQ(log.Count(LogKind::Log, "Advertising: show interstitial"), 1);
    EXPECT_EQ(log.Count(LogKind::Log, "Advertising: open more games page"), 1);

    // Counts through a pointer because Install takes ownership of the service, while the counter
    // stays with the test and can be read afterwards.
    class CountingAds : public AdvertisingService {
    public:
        int* interstitials;
        explicit CountingAds(int* n) : interstitials(n) {}
        void ShowBanner() override {}
        void HideBanner() override {}
        bool bannerShown() const override { return false; }
        void ShowInterstitial() override { ++*interstitials; }
        void OpenPage(AdvertisingPage) override {}
    };
    int shown = 0;
    AdvertisingService::Install(world, std::make_unique<CountingAds>(&shown));
    AdvertisingService::Current().ShowInterstitial();
    EXPECT_EQ(shown, 1);
    // Installing null brings the default service back. The log then holds two banner lines, one
    // from the start of the test and one from the call below.
    AdvertisingService::Install(world, nullptr);
    AdvertisingService::Current().ShowBanner();
    EXPECT_EQ(log.Count(LogKind::Log, "Advertising: show banner"), 2) << "back to the logging service";
}
