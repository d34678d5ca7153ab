// A newcomer's first match as the real client plays it: the shipped main menu on the boot
// scene and the match HUD, headless, on the manual clock. After "Play" the player rides the
// drop plane across the island (the HUD prompts the jump and counts down to the first
// circle), jumps with F, opens the parachute with F, and lands on the island alive; the
// twenty bots board the same plane, jump out along its flight and land on the island too.

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "control/PlayingCharacter.h"
#include "core/Korvo.h"
#include "match/Airplane.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/CharacterSkyDriving.h"
#include "net/GameNetwork.h"
#include "platform/input/ScriptedInput.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "core/Localization.h"
#include "support/LogCapture.h"
#include "ui/MainMenuManager.h"
#include "vehicles/Seat.h"
#include "MainMenuFixture.h"

namespace {

constexpr float kIslandHalf = 600.0f;  // the terrain's half width; the sea lies at height 0

class PlayFlow : public MainMenuFixture {
protected:
    std::map<std::string, std::string> landings;  // bot name -> what was wrong as it landed
    float nearest = 1e9f, farthest = 0.0f;        // landing distances from the plane's start
    Vector3 flightStart{0};

    void Step() override {
        world.Advance(kFrame);
        // The bots are watched every frame: once down they fight, and may fall in it.
        for (CharacterSystem* bot : Bots()) {
            const std::string name = bot->UserName.Get();
            if (!Landed(bot) || landings.count(name)) continue;
            landings[name] = OnTheIsland(bot);
            const Vector3 p = bot->transform().position();
            const float d = std::hypot(p.x - flightStart.x, p.z - flightStart.z);
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
        }
    }
    void TapF() {
        input->TapKey(KeyCode::F);
        Frames(2);
    }
    std::vector<CharacterSystem*> Bots() const {
        std::vector<CharacterSystem*> bots;
        for (CharacterSystem* c : world.FindObjectsOfType<CharacterSystem>())
            if (c->NetID.Get() < 0 && c->CompareTag("Enemy")) bots.push_back(c);
        return bots;
    }
    std::string Lines(const std::string& about) const {
        std::string out;
        for (const auto& e : log.Entries())
            if (e.text.find(about) != std::string::npos) out += "\n" + e.text;
        return out;
    }
    static bool Falling(const CharacterSystem* c) {
        const auto* sky = c->GetComponent<CharacterSkyDriving>();
        return sky && sky->isJumpped && !sky->isGrounded;
    }
    static bool Landed(const CharacterSystem* c) {
        const auto* sky = c->GetComponent<CharacterSkyDriving>();
        return sky && sky->isJumpped && sky->isGrounded;
    }
    // Alive, standing on the island's land: inside the terrain and above the sea.
    static std::string OnTheIsland(const CharacterSystem* c) {
        const Vector3 p = c->transform().position();
        if (!c->IsAlive || c->HP.Get() == 0) return c->gameObject().name() + " is dead";
        if (std::abs(p.x) > kIslandHalf || std::abs(p.z) > kIslandHalf || p.y < 0.0f)
            return c->gameObject().name() + " is off the island at " + std::to_string(p.x) + ", " +
                   std::to_string(p.y) + ", " + std::to_string(p.z);
        return "";
    }
};

TEST_F(PlayFlow, PlayRidesThePlaneJumpsWithFOpensTheParachuteAndLandsWithTheBots) {
    GameObject* hud = world.Instantiate("ui/PlayerHUD");  // as the program makes it
    ASSERT_NE(hud, nullptr);
    world.DontDestroyOnLoad(hud);
    ASSERT_TRUE(ClickButton("Play"));
    CharacterSystem* me = nullptr;
    ASSERT_TRUE(FramesUntil(60.0f, [&] {
        me = PlayingCharacter::Find(world);
        return Aboard(me);
    })) << "in the plane within a minute";
    Airplane* plane = world.FindObjectOfType<Airplane>();
    ASSERT_NE(plane, nullptr);

    // Everybody boards: the bots ride the same plane, not the ground.
    Frames(3);
    const std::vector<CharacterSystem*> bots = Bots();
    ASSERT_EQ(bots.size(), 20u);
    const std::string firstBot = bots.front()->UserName.Get();
    for (CharacterSystem* bot : bots) EXPECT_TRUE(Aboard(bot)) << bot->gameObject().name() << " starts aboard";

    // The ride: the plane flies on with the player seated in it.
    const Vector3 start = plane->transform().position();
    flightStart = start;
    Frames(static_cast<int>(3.0f / kFrame));
    ASSERT_TRUE(Aboard(me)) << "still riding after 3 s";
    // The HUD asks for the jump, and its zone timer counts down to the first circle.
    Transform* prompt = hud->transform().Find("Hud/Prompt/Text");
    Transform* zoneTime = hud->transform().Find("Hud/ZoneBox/Time");
    ASSERT_TRUE(prompt && zoneTime);
    EXPECT_TRUE(prompt->gameObject().activeInHierarchy()) << "the prompt and its frame show";
    EXPECT_EQ(prompt->gameObject().GetComponent<UiText>()->text.rfind(Localization::Get("HudJumpOut"), 0), 0u);
    const std::string left = zoneTime->gameObject().GetComponent<UiText>()->text;
    EXPECT_TRUE(zoneTime->gameObject().activeInHierarchy());
    EXPECT_NE(left, "0:00");
    EXPECT_NE(left, "");
    EXPECT_GT(Math::Distance(start, plane->transform().position()), 40.0f) << "the plane moves";
    EXPECT_NEAR(Math::Distance(me->transform().position(), plane->transform().position()), 0.0f, 8.0f)
        << "the rider goes with the plane";
    EXPECT_GT(me->transform().position().y, 100.0f);

    // F: out of the plane, falling.
    TapF();
    ASSERT_FALSE(Aboard(me)) << "F jumps out";
    ASSERT_TRUE(Falling(me));
    auto* sky = me->GetComponent<CharacterSkyDriving>();
    const float jumpHeight = me->transform().position().y;
    Frames(static_cast<int>(1.0f / kFrame));
    const float freeFallFrom = me->transform().position().y;
    Frames(static_cast<int>(0.5f / kFrame));
    const float freeFall = freeFallFrom - me->transform().position().y;  // metres in half a second
    EXPECT_GT(jumpHeight - me->transform().position().y, 5.0f) << "free fall";
    EXPECT_FALSE(sky->Released.Get());

    // F again: the parachute opens and slows the fall.
    TapF();
    ASSERT_TRUE(sky->Released.Get()) << "F opens the parachute";
    const float openedAt = me->transform().position().y;
    Frames(static_cast<int>(0.5f / kFrame));
    EXPECT_TRUE(Falling(me));
    EXPECT_LT(openedAt - me->transform().position().y, freeFall * 0.7f) << "the open parachute slows the fall";

    ASSERT_TRUE(FramesUntil(90.0f, [&] { return Landed(me); })) << "lands; at " << me->transform().position().y;
    EXPECT_FALSE(sky->Released.Get()) << "the parachute is packed away on the ground";
    EXPECT_EQ(OnTheIsland(me), "");

    // The bots leave the plane along its flight, before it throws everybody out, and land
    // on the island alive (what they do once down is their own fight).
    const bool allDown = FramesUntil(90.0f, [&] { return landings.size() == 20u; });
    ASSERT_TRUE(allDown) << landings.size() << " of 20 bots landed";
    for (const auto& [name, verdict] : landings) EXPECT_EQ(verdict, "") << name << Lines(name);
    EXPECT_GT(farthest - nearest, 50.0f) << "landed spread along the flight, not on one spot";
    EXPECT_TRUE(log.Contains("Jumped out of the plane: " + firstBot));
}

}  // namespace
