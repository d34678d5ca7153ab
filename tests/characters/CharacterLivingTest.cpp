// Hunger and thirst on the server's timers.

#include "CharacterFixture.h"
#include "characters/ApplyFood.h"
#include "characters/CharacterLiving.h"
#include "characters/PlayerCharacter.h"
#include "support/LogCapture.h"

namespace {

// A living host-side character with CharacterLiving attached, its timers already running. The
// tests step whole seconds from here, so the clock offset left by SetUp decides which ticks fall
// inside each step.
class Survival : public CharacterWorld {
protected:
    PlayerCharacter* body = nullptr;
    CharacterLiving* living = nullptr;
    void SetUp() override {
        body = Make<PlayerCharacter>("P", Side::Host);
        // The hunger death test expects this id in LastHitByID.
        body->NetID = 4;
        // Some tests read the character's values after its death, so its object has to stay.
        body->DestroyOnDead = false;
        living = body->gameObject().AddComponent<CharacterLiving>();
        world.Advance(0.02f);  // the timers start here: due at 1.02 s, 2.02 s...
        // The clock now stands at 0.03 s and later frames land on odd hundredths. A tick due at
        // 1.02 s falls between the frames at 1.01 and 1.03 s, so rounding cannot move it into
        // another frame.
        world.Advance(0.01f);  // frames fall between the ticks
    }
};

TEST_F(Survival, ValuesRunDownOnTheirOwnPeriods) {
    // The clock ends at 31.03 s, just past the ticks at 31.02 s. Hunger has dropped three times,
    // every 15 s, and water four times, every 10 s.
    world.AdvanceFrames(50 * 31, 0.02f);  // 31 s: ticks at 1, 16, 31 and 1, 11, 21, 31
    EXPECT_EQ(living->Hungry.Get(), 97u);
    EXPECT_EQ(living->Water.Get(), 96u);
    EXPECT_EQ(body->HP.Get(), 100);
}

TEST_F(Survival, ParchedAndStarvingHurtThreePointsASecondInTwoHits) {
    living->Water = 0;
    living->Hungry = 0;
    std::vector<int> hp;
    for (int s = 0; s < 3; ++s) {
        // Fifty frames are one second and hold exactly one damage tick: the first round ends at
        // 1.03 s, after the tick at 1.02 s.
        world.AdvanceFrames(50, 0.02f);
        hp.push_back(body->HP.Get());
    }
    EXPECT_EQ(hp, (std::vector<int>{97, 94, 91}));
    // The first hunger countdown also falls due in this span, so it has to stop at 0 and not step
    // below.
    EXPECT_EQ(living->Hungry.Get(), 0u) << "stays at 0";
}

TEST_F(Survival, DeathByHungerIsCreditedToTheCharacterItself) {
    living->Hungry = 0;
    body->HP = 2;
    // 2.4 s cover the ticks at 1.02 and 2.02 s, enough to use up the 2 points.
    world.AdvanceFrames(120, 0.02f);
    EXPECT_EQ(body->HP.Get(), 0);
    // The damage carries the character's own NetID, 4, as its source.
    EXPECT_EQ(body->LastHitByID.Get(), 4);
    living->Water = 0;
    const int before = body->HP.Get();
    // Two more ticks pass with both values at 0, and the dead body must ignore them.
    world.AdvanceFrames(100, 0.02f);
    EXPECT_EQ(body->HP.Get(), before) << "the dead take no damage";
}

// Two limits apply in turn: a request is cut to kMaxConsumableAmount, then the sum is held at 100.
// 80 + 50 shows the second, 10 + 255 the first.
TEST_F(Survival, EatingDrinkingAndHealingStopAtTheirMaxima) {
    living->Hungry = 80;
    living->CmdEatUpdate(50);
    EXPECT_EQ(living->Hungry.Get(), 100u);
    living->Water = 10;
    living->CmdDrinkUpdate(255);
    EXPECT_EQ(living->Water.Get(), 10u + CharacterSystem::kMaxConsumableAmount) << "one request gives at most the cap";
    body->HP = 90;
    living->CmdHealthUpdate(30);
    EXPECT_EQ(body->HP.Get(), 100);

    living->Hungry = 5;
    // Respawn is sent by name to the object, and CharacterLiving answers by refilling both values,
    // whatever was left.
    world.SendMessage(body->gameObject(), "Respawn");
    EXPECT_EQ(living->Hungry.Get(), 100u);
    EXPECT_EQ(living->Water.Get(), 100u);

    body->HP = 0;
    // This frame lets the death be noticed, as the request below is refused for the dead.
    world.Advance(0.02f);
    living->Hungry = 20;
    living->CmdEatUpdate(10);
    EXPECT_EQ(living->Hungry.Get(), 20u) << "nothing for the dead";
}

TEST_F(Survival, FoodAndWaterFeedThroughTheirEffectAndNoClientNamesAnAmount) {
    living->Hungry = 10;
    living->Water = 10;
    auto* meal = world.CreateObject("Meal", &body->transform())->AddComponent<ApplyFood>();
    // The health and drink parts are zeroed to leave the food and water amounts alone in the test:
    // 10 + 35 = 45 and 10 + 40 = 50.
    meal->HealthPlus = 0;
    meal->DrinkPlus = 0;
    meal->FoodPlus = 35;
    meal->WaterPlus = 40;
    // The clock reaches just 0.05 s, before the first tick at 1.02 s, so no countdown disturbs the
    // sums.
    world.Advance(0.02f);
    EXPECT_EQ(living->Hungry.Get(), 45u);
    EXPECT_EQ(living->Water.Get(), 50u);

    auto* remote = Make<PlayerCharacter>("R", Side::Remote);
    auto* remoteLiving = remote->gameObject().AddComponent<CharacterLiving>();
    LogCapture log;
    // A remote copy may not send any of the three commands, so each attempt leaves one refusal in
    // the log.
    remoteLiving->Send(&CharacterLiving::CmdEatUpdate, std::uint8_t(50));
    remoteLiving->Send(&CharacterLiving::CmdDrinkUpdate, std::uint8_t(50));
    remoteLiving->Send(&CharacterLiving::CmdHealthUpdate, std::uint8_t(50));
    EXPECT_EQ(log.Count("is server-only"), 3);
}

}  // namespace
