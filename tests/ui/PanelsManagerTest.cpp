// The panel switcher on a small screen built in code: pages with and without a closing
// animation, opened and closed by name on the manual clock.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/PanelInstance.h"
#include "ui/PanelsManager.h"

namespace {

// Checks which pages a PanelsManager leaves active after calls that open, close, toggle or step
// back. SetUp hangs three pages under one root and activates the root last; the tests then call
// the manager and compare the pages' own active flags through Shown, or the links between pages
// through PanelBefore. Time moves only when Frames advances the world, so an animated page can be
// looked at halfway through closing. The cases of the animation test share one world and run in
// order.
constexpr float kFrame = 0.02f;

class Panels : public ::testing::Test {
protected:
    World world;
    // Declared after the world, so it is built once the world exists and is destroyed before it.
    WorldScope scope{world};
    PanelsManager* panels = nullptr;

    // Pages "Home", "Map" (animated: hidden when its closing animation ends), "Settings"
    // (already carrying a PanelInstance).
    void SetUp() override {
        GameObject* root = world.CreateObject("Screen");
        root->SetActive(false);  // the switcher wakes with its pages listed
        for (const char* name : {"Home", "Map", "Settings"}) {
            GameObject* page = world.CreateObject(name);
            page->transform().SetParent(&root->transform(), false);
            // Evaluated before push_back, so the list is empty just for "Home": the flags become
            // true, false, false.
            page->SetActive(pages.empty());  // as scenes hold them: the first page shown
            pages.push_back(page);
        }
        pages[1]->AddComponent<Animator>()->AddParameter("Open", AnimatorParameterType::Bool);
        // LockMouse marks this instance, so a test can tell that the manager kept it instead of
        // adding another.
        pages[2]->AddComponent<PanelInstance>()->LockMouse = true;
        panels = root->AddComponent<PanelsManager>();
        for (GameObject* page : pages) panels->Pages.emplace_back(page);
        root->SetActive(true);
        Frames(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Advance(kFrame);
    }
    std::vector<bool> Shown() const {
        std::vector<bool> shown;
        for (GameObject* page : pages) shown.push_back(page->activeSelf());
        return shown;
    }
    // The index follows the creation order: 0 is Home, 1 is Map, 2 is Settings.
    PanelInstance* Page(int i) const { return pages[static_cast<size_t>(i)]->GetComponent<PanelInstance>(); }
    std::vector<GameObject*> pages;
};

TEST_F(Panels, OnePageAtATimeAndEveryPageHasOneInstance) {
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false})) << "the first page opens when created";
    for (GameObject* page : pages) {
        int instances = 0;
        // Counts the components by hand because GetComponent would hide a duplicate.
        for (const auto& c : page->components()) instances += dynamic_cast<PanelInstance*>(c.get()) ? 1 : 0;
        EXPECT_EQ(instances, 1) << page->name();
    }
    EXPECT_TRUE(Page(2)->LockMouse) << "the page's own instance is kept";

    panels->OpenPanelByName("Settings");
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Page(2)->PanelBefore.Get(), Page(0));
    // Opening the page that is already open must not make it its own predecessor, or the step back
    // below would not reach Home.
    panels->OpenPanelByName("Settings");
    EXPECT_EQ(Page(2)->PanelBefore.Get(), Page(0)) << "opened again: still opened from Home";
    EXPECT_TRUE(pages[2]->activeSelf());
    panels->OpenPreviousPanel();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false})) << "Back leads to Home";
    panels->OpenPanelByName("Settings");

    EXPECT_FALSE(panels->TogglePanelByName("Nowhere"));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true})) << "an unknown name changes nothing";
    EXPECT_FALSE(panels->TogglePanelByName("Settings"));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false})) << "a page without animation hides at once";
    EXPECT_TRUE(panels->TogglePanelByName("Home"));
    EXPECT_TRUE(PanelsManager::IsOpenInTheScene(world, "Home"));
}

TEST_F(Panels, ThePreviousPageComesBackOnlyWhenThereIsOne) {
    panels->OpenPreviousPanel();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false})) << "nothing before the first page";
    panels->OpenPanelByName("Settings");
    panels->OpenPreviousPanel();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
    // The page set here is used for one step back and then cleared, as the null check below shows.
    panels->SetPreviousPanel(Page(2));
    panels->OpenPreviousPanel();
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true})) << "a page set from outside wins";
    EXPECT_EQ(panels->setPreviousPanel.Get(), nullptr);
}

TEST_F(Panels, AnAnimatedPageHidesWhenItsAnimationEndsOrTimesOutUnlessReopened) {
    Animator* anim = pages[1]->GetComponent<Animator>();
    // With 0.04 s already run after the close, the second and third cases bracket the time-out:
    // still shown at about 0.54 s, hidden by about 1.24 s.
    struct Case {
        const char* what;
        bool animationEnds;
        bool reopened;
        float wait;
        bool shown;
    } cases[] = {
        {"closing animation ends", true, false, 0.1f, false},
        {"still closing", false, false, 0.5f, true},
        {"animation never reports: the time-out hides it", false, false, 1.2f, false},
        {"opened again while closing", true, true, 1.2f, true},
    };
    for (const Case& c : cases) {
        // The second case ends with Map still closing, so the third starts by reopening it, and
        // "Open" must be true again.
        panels->OpenPanelByName("Map");
        Frames(1);
        ASSERT_TRUE(anim->GetBool("Open"));
        panels->ClosePanelByName("Map");
        EXPECT_FALSE(anim->GetBool("Open")) << c.what;
        EXPECT_TRUE(pages[1]->activeSelf()) << c.what << ": shown while the animation plays";
        Frames(2);
        if (c.reopened) panels->OpenPanelByName("Map");
        // In the last case this arrives after the reopening: neither the late message nor the old
        // time-out may hide the page.
        if (c.animationEnds) world.SendMessage(*pages[1], "Closed");
        Frames(static_cast<int>(c.wait / kFrame));
        EXPECT_EQ(pages[1]->activeSelf(), c.shown) << c.what;
    }
}

}  // namespace
