// The battle-royale rules template of the island: it loads, and its schedule is a real
// match of about ten minutes on that map.

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "match/BattleRoyaleGamePlay.h"
#include "platform/assets/Assets.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// Parsing with exceptions off turns a missing or malformed file into a discarded value, which the
// caller has to test before reading any field.
nlohmann::json ReadJson(const std::string& relative) {
    std::ifstream in(Assets::DataDirectory() + "/" + relative);
    return nlohmann::json::parse(in, nullptr, false);
}

// Takes the areas from the instantiated template and the map from the scene file, read as plain
// JSON without loading the scene.
TEST(MatchRulesData, IslandScheduleCoversTheMapAndLastsAboutTenMinutes) {
    World world;
    world.MakeCurrent();
    LogCapture log;
    GameObject* o = world.Instantiate("match/BattleRoyale");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(log.Count(LogKind::Error), 0);
    auto* rules = o->GetComponent<BattleRoyaleGamePlay>();
    ASSERT_NE(rules, nullptr);
    ASSERT_FALSE(rules->SafeArea.empty());
    ASSERT_FALSE(rules->DeadArea.empty());
    const auto& areas = rules->DeadAreas;

    // The first area holds every corner of the island's terrain, measured from its centre.
    const nlohmann::json scene = ReadJson("scenes/island.json");
    ASSERT_FALSE(scene.is_discarded());
    Vector3 centre(0), corner(0), size(0);
    bool haveCentre = false, haveTerrain = false;
    for (const auto& object : scene["objects"]) {
        if (object.value("name", "") == "CentreOfBattle") {
            const auto& p = object["position"];
            centre = Vector3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
            haveCentre = true;
        }
        for (const auto& c : object.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "Terrain") {
                const auto& p = object["position"];
                // The terrain's position is taken as its corner of least x and z, with Size
                // reaching out from there; height plays no part.
                corner = Vector3(p[0].get<float>(), 0, p[2].get<float>());
                size = Vector3(c["Size"][0].get<float>(), 0, c["Size"][2].get<float>());
                haveTerrain = true;
            }
    }
    ASSERT_TRUE(haveCentre && haveTerrain);
    ASSERT_GE(areas.size(), 7u);
    // A circle that holds all four corners holds the whole rectangle. For a 600 by 600 terrain
    // centred on the point, the radius must be at least about 424.3.
    for (float x : {corner.x, corner.x + size.x})
        for (float z : {corner.z, corner.z + size.z})
            EXPECT_LE(std::hypot(x - centre.x, z - centre.z), areas[0].Radius);
    EXPECT_EQ(areas[0].Damage, 0);

    // 6 to 8 shrinking areas with rising damage, supply drops on some.
    const size_t shrinking = areas.size() - 1;
    EXPECT_GE(shrinking, 6u);
    EXPECT_LE(shrinking, 8u);
    int drops = 0;
    float total = rules->CountdownToPlane;
    for (size_t i = 0; i < areas.size(); ++i) {
        // Sums the countdown and both phases of every area, in seconds: a countdown of 60 and
        // seven areas of 75 make 585, inside the limits of 540 and 720.
        total += areas[i].Time + areas[i].EscapeTime;
        if (areas[i].AirDrop) ++drops;
        // The first area has no predecessor to compare with.
        if (i == 0) continue;
        EXPECT_GT(areas[i].EscapeTime, 0.0f) << i;
        EXPECT_LT(areas[i].Radius, areas[i - 1].Radius) << i;
        EXPECT_GT(areas[i].Damage, areas[i - 1].Damage) << i;
    }
    EXPECT_GE(drops, 2);
    EXPECT_GT(total, 9.0f * 60.0f);
    EXPECT_LT(total, 12.0f * 60.0f);
}

}  // namespace
