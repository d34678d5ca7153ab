#pragma once
// The shipped main menu over the real boot scene, headless, on the manual clock, with the
// client's keyboard and mouse front end and a scripted input source: what the menu tests
// and the first-match test drive like a player, clicking buttons with the pointer.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Korvo.h"
#include "net/GameNetwork.h"
#include "platform/input/ScriptedInput.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#include "platform/ui/UiButton.h"
#include "support/LogCapture.h"
#include "ui/MainMenuManager.h"
#include "vehicles/Seat.h"
#include "characters/CharacterSystem.h"

class MainMenuFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 0.02f;

    World world;
    WorldScope scope{world};
    LogCapture log;
    std::unique_ptr<ScriptedInput> input;

    void SetUp() override {
        Prefs::DeleteKey(MainMenuManager::kStartSceneKey);
        world.screen().width = 1280;
        world.screen().height = 720;
        world.LoadScene("boot");
        // The client's keyboard and mouse front end, as the game makes it.
        world.DontDestroyOnLoad(world.Instantiate("ui/PlayerControls"));
        Prefs::SetInt("controls_overlay_seen", 1);
        ASSERT_TRUE(world.LoadScene("mainmenu"));
        if (GameNetwork* network = Korvo::gameNetwork().Get()) network->networkPort = 0;  // any free port
        input = std::make_unique<ScriptedInput>(world);
        Frames(3);
    }
    void TearDown() override {
        if (GameNetwork* network = Korvo::gameNetwork().Get()) network->StopHost();
        Korvo::Reset();
    }

    // One frame; a test that watches something every frame does it here.
    virtual void Step() { world.Advance(kFrame); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    bool FramesUntil(float seconds, const std::function<bool()>& done) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // A click with the mouse on the middle of `button`.
    void Click(UiButton& button) {
        input->MoveMouse(button.ScreenRect().center());
        Frames(1);
        input->PressMouse(0);
        Frames(1);
        input->ReleaseMouse(0);
        Frames(1);
    }
    // Seated in a vehicle (the drop plane, for a newcomer).
    static bool Aboard(const CharacterSystem* c) {
        const Transform* parent = c ? c->transform().parent() : nullptr;
        return parent && parent->gameObject().GetComponent<Seat>();
    }
    // A click on the first button called `name`.
    bool ClickButton(const std::string& name) {
        for (UiButton* button : world.FindObjectsOfType<UiButton>()) {
            if (button->gameObject().name() != name) continue;
            Click(*button);
            return true;
        }
        return false;
    }
};
