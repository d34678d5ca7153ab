// The shipped HUD beside the shipped touch controls on a 6-inch phone (2400x1080) and at
// 1280x720: no instrument lies under a touch control or the match menus' pause button, the
// pause button lies on no touch control, and every instrument is on the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Korvo.h"
#include "platform/input/Joystick.h"
#include "platform/input/TouchButton.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiButton.h"
#include "ui/PanelsManager.h"
#include "ui/PauseButton.h"
#include "ui/PlayerHUDCanvas.h"

namespace {

bool Overlap(const UiRect& a, const UiRect& b) { return a.Intersect(b).width > 0.5f && a.Intersect(b).height > 0.5f; }

}  // namespace

TEST(HudLayout, InstrumentsStayClearOfTheTouchControlsAndOnTheScreen) {
    for (const auto& [width, height] : {std::pair{2400, 1080}, std::pair{1280, 720}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        World world;
        world.MakeCurrent();
        world.screen().width = width;
        world.screen().height = height;
        Korvo::IsMobile() = true;
        GameObject* touch = world.Instantiate("ui/TouchControls");
        GameObject* hud = world.Instantiate("ui/PlayerHUD");
        GameObject* menus = world.Instantiate("ui/MatchMenus");  // its pause button shows on touch
        ASSERT_TRUE(touch && hud && menus);
        // The instruments as they show in a match (the HUD hides them without a character,
        // the banner, prompts and warnings while they have nothing to say).
        hud->GetComponent<PlayerHUDCanvas>()->SetEnabled(false);
        for (const char* shown : {"Hud", "Hud/Banner", "Hud/Prompt", "Hud/ZoneWarning", "Hud/KillFeed/Frame"})
            hud->transform().Find(shown)->gameObject().SetActive(true);
        // The pause button too, as it shows with a character on a touch screen.
        menus->GetComponent<PauseButton>()->SetEnabled(false);
        menus->transform().Find("Pause")->gameObject().SetActive(true);
        world.Advance(0.02f);
        Korvo::IsMobile() = false;

        std::vector<std::pair<std::string, UiRect>> controls;
        for (Transform* child : touch->transform().children()) {
            GameObject& o = child->gameObject();
            if (o.GetComponent<TouchButton>() || o.GetComponent<UiButton>() || o.GetComponent<Joystick>())
                controls.emplace_back(o.name(), RectTransform::ScreenRectOf(o));
        }
        ASSERT_GE(controls.size(), 10u);
        // The match menus' own buttons over the match (the pages are full screens of their own).
        int menuButtons = 0;
        const auto& pages = menus->GetComponent<PanelsManager>()->Pages;
        for (Transform* child : menus->transform().children()) {
            GameObject& o = child->gameObject();
            const bool page = std::any_of(pages.begin(), pages.end(), [&](const Ref<GameObject>& p) { return p.Get() == &o; });
            if (page || !o.GetComponent<UiButton>()) continue;
            ++menuButtons;
            const UiRect r = RectTransform::ScreenRectOf(o);
            for (const auto& [control, c] : controls) EXPECT_FALSE(Overlap(r, c)) << o.name() << " lies on " << control;
            controls.emplace_back(o.name(), r);
        }
        EXPECT_GE(menuButtons, 1);
        const UiRect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
        for (const char* name : {"MiniMap", "ZoneBox", "Compass", "Bars", "Ammo", "KillFeed", "Banner", "Prompt",
                                 "ZoneWarning", "Countdown"}) {
            Transform* t = hud->transform().Find(std::string("Hud/") + name);
            ASSERT_NE(t, nullptr) << name;
            const UiRect r = RectTransform::ScreenRectOf(t->gameObject());
            EXPECT_EQ(r.Intersect(screen), r) << name << " leaves the screen";
            for (const auto& [control, c] : controls) EXPECT_FALSE(Overlap(r, c)) << name << " lies under " << control;
        }
        // The kill badges hang below their anchor: the column of ShowLimit badges.
        Transform* badges = hud->transform().Find("Hud/KillBadges");
        const UiRect anchor = RectTransform::ScreenRectOf(badges->gameObject());
        const float scale = static_cast<float>(height) / 720.0f;
        const UiRect column{anchor.x - 320 * scale, anchor.y, 320 * scale, 4 * 26 * scale};
        for (const auto& [control, c] : controls) EXPECT_FALSE(Overlap(column, c)) << "the kill badges lie under " << control;
    }
}
