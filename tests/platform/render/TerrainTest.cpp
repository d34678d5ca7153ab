/*
 * Checks terrain from the height picture up to the world. Grey PNGs written to a temporary folder
 * go through TerrainData::Load, which turns them into a grid of heights from 0 to 1. A Terrain
 * component scales that grid by its Size and places it by its object's position, so heights,
 * normals and trees can be asked for in world space. The data directory and the TerrainData cache
 * outlive a single test, so the file tests reset both before and after each one.
 */
#include "platform/render/Terrain.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/assets/Assets.h"
#include "platform/assets/TerrainData.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// A data folder of its own, so height maps can be written (and broken) freely.
class TerrainFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Assets::DataDirectory();
        std::string pattern = (fs::temp_directory_path() / "korvo-terrain-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in the string it is given, so pattern has to be a writable
        // string and holds the real folder name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "Terrain");
        Assets::SetDataDirectory(root_.string());
        // Load hands back the same data for a name it has already read, so without this a test
        // could get the heights of an earlier test's picture.
        TerrainData::ClearCache();
    }
    void TearDown() override {
        Assets::SetDataDirectory(previous_);
        TerrainData::ClearCache();
        fs::remove_all(root_);
    }
    // The picture has one byte per pixel, so the row stride is simply w, and pixels must hold w *
    // h bytes with the top row first.
    void WriteGrey(const std::string& name, int w, int h, const std::vector<std::uint8_t>& pixels) {
        ASSERT_TRUE(stbi_write_png((root_ / "Terrain" / (name + ".png")).c_str(), w, h, 1, pixels.data(), w));
    }

    std::string previous_;
    fs::path root_;
};

TEST_F(TerrainFileTest, PictureRowsBecomeRowsFromTheFarEdge) {
    // Top row 255 0 0, bottom row 0 0 51: the top row is the far (+Z) edge.
    WriteGrey("Small", 3, 2, {255, 0, 0, 0, 0, 51});
    auto data = TerrainData::Load("Terrain/Small");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->SamplesX(), 3);
    EXPECT_EQ(data->SamplesZ(), 2);
    // Grid z counts up from the bottom picture row, so At(0, 1) reads the top left pixel, 255 /
    // 255 = 1. At(2, 0) reads the bottom right one, 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(data->At(0, 1), 1.0f);
    EXPECT_FLOAT_EQ(data->At(2, 0), 0.2f);
    EXPECT_FLOAT_EQ(data->At(-5, 9), 1.0f) << "indices clamp to the grid";
    EXPECT_EQ(TerrainData::Load("Terrain/Small").get(), data.get()) << "cached";
}

TEST_F(TerrainFileTest, BadHeightMapsAreReportedAndGiveNoData) {
    LogCapture log;
    std::ofstream(root_ / "Terrain" / "Garbage.png", std::ios::binary) << "not a picture at all";
    WriteGrey("OneSample", 1, 1, {7});
    EXPECT_FALSE(TerrainData::Load("Terrain/Garbage"));
    EXPECT_FALSE(TerrainData::Load("Terrain/OneSample"));
    EXPECT_FALSE(TerrainData::Load("Terrain/Missing"));
    EXPECT_FALSE(TerrainData::Load("../outside"));
    EXPECT_GE(log.Count(LogKind::Error, "TerrainData"), 4);
    // A picture of one sample decodes well but has no cell to interpolate across. It is refused
    // with a single error that names it.
    EXPECT_EQ(log.Count(LogKind::Error, "OneSample"), 1);
}

TEST(TerrainDataTest, FromHeightsChecksSizesAndClampsValues) {
    EXPECT_FALSE(TerrainData::FromHeights(2, 2, {0, 0, 0}));
    // Four values do match 1 x 4, so it is the single sample along x that is refused here, while
    // the case above fails on the count.
    EXPECT_FALSE(TerrainData::FromHeights(1, 4, {0, 0, 0, 0}));
    auto data = TerrainData::FromHeights(2, 2, {-1.0f, 2.0f, NAN, 0.5f});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Heights(), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.5f}));
    // The middle of the only cell weighs its four clamped corners equally: (0 + 1 + 0 + 0.5) / 4 =
    // 0.375.
    EXPECT_FLOAT_EQ(data->Interpolated(0.5f, 0.5f), 0.375f);
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* object = world.CreateObject("Ground");
        // With the size set below, the ground spans -50 to 50 along x and z, and its heights run
        // from -10 to 10.
        object->transform().SetPosition(Vector3(-50, -10, -50));
        terrain = object->AddComponent<Terrain>();
        terrain->Size = Vector3(100, 20, 100);
        // A ramp rising along x from 0 to the full height.
        terrain->SetData(TerrainData::FromHeights(2, 2, {0.0f, 1.0f, 0.0f, 1.0f}));
    }
    World world;
    Terrain* terrain = nullptr;
};

TEST_F(TerrainTest, HeightsAndNormalsComeFromTheFieldInWorldSpace) {
    EXPECT_FLOAT_EQ(terrain->SampleHeight(Vector3(-50, 0, 0)), -10.0f);
    // Halfway along the ramp the field gives 0.5, so the height is -10 + 0.5 * 20 = 0. The y of
    // the query, 99 here, plays no part.
    EXPECT_FLOAT_EQ(terrain->SampleHeight(Vector3(0, 99, 0)), 0.0f);
    EXPECT_FLOAT_EQ(terrain->SampleHeight(Vector3(50, 0, 20)), 10.0f);
    EXPECT_FLOAT_EQ(terrain->SampleHeight(Vector3(500, 0, 0)), 10.0f) << "edges extend outwards";
    const Vector3 normal = terrain->SampleNormal(Vector3(0, 0, 0));
    // The ramp climbs 20 over a length of 100, so the normal is (-0.2, 1, 0) divided by its
    // length, the root of 1 + 0.04.
    EXPECT_NEAR(normal.x, -0.2f / std::sqrt(1.04f), 1e-4f);  // slope 0.2 rising along +x
    EXPECT_NEAR(normal.z, 0.0f, 1e-5f);
    EXPECT_TRUE(terrain->Contains(Vector3(49, 0, -49)));
    EXPECT_FALSE(terrain->Contains(Vector3(51, 0, 0)));
}

TEST_F(TerrainTest, TreesStandOnTheGroundAndCanBeRemoved) {
    // Tree positions are measured from the terrain's corner, and their y is an offset from the
    // ground rather than a height. Tree 1 at x = 75 stands where the ramp is 0.75, so its world y
    // is -10 + 15 - 0.5 = 4.5.
    terrain->SetTrees({{Vector3(50, 0, 50), 0, 1.0f, 90.0f}, {Vector3(75, -0.5f, 10), 0, 2.0f, 0.0f}});
    const int version = terrain->TreesVersion();
    EXPECT_EQ(terrain->TreeWorldPosition(0), Vector3(0, 0, 0));
    EXPECT_NEAR(terrain->TreeWorldPosition(1).y, -10 + 0.75f * 20 - 0.5f, 1e-4f);
    EXPECT_NEAR(glm::dot(terrain->TreeWorldRotation(0) * Math::Forward, Math::Right), 1.0f, 1e-5f);
    // Two trees have the indices 0 and 1, so 2 is refused and the version must stay as it was; it
    // moves only when a tree really goes.
    EXPECT_FALSE(terrain->RemoveTree(2));
    EXPECT_EQ(terrain->TreesVersion(), version);
    EXPECT_TRUE(terrain->RemoveTree(0));
    EXPECT_EQ(terrain->TreesVersion(), version + 1);
    ASSERT_EQ(terrain->Trees.size(), 1u);
    // Later trees move down one index on removal, so the former tree 1 is now at 0.
    EXPECT_FLOAT_EQ(terrain->Trees[0].Scale, 2.0f);
}

TEST(TerrainSceneTest, PrototypesAreBuiltInactiveFromTheirTemplates) {
    World world;
    LogCapture log;
    world.Templates().Add("test/Tree", R"({"name": "Tree", "children": [
      {"name": "Trunk", "position": [0, 1, 0], "components": [{"type": "MeshRenderer", "Mesh": "Cylinder"}]}]})");
    ASSERT_TRUE(world.LoadSceneFromText("forest", R"({"objects": [{"name": "Ground", "components": [
      {"type": "Terrain", "Size": [10, 1, 10], "TreePrototypes": [{"Template": "test/Tree"}],
       "Trees": [{"Position": [1, 0, 1], "Prototype": 0}, {"Position": [2, 0, 2], "Prototype": 3}]},
      {"type": "MeshRenderer", "Mesh": "Terrain"}]}]})"));
    auto* terrain = world.FindObjectOfType<Terrain>();
    ASSERT_NE(terrain, nullptr);
    // The second tree names prototype 3 where only prototype 0 exists. The scene still loads, the
    // bad tree is reported in one error, and prototype 0 is built as usual.
    GameObject* prototype = terrain->PrototypeObject(0);
    ASSERT_NE(prototype, nullptr);
    EXPECT_FALSE(prototype->activeInHierarchy()) << "a prototype never runs or draws by itself";
    EXPECT_EQ(world.FindObjectsOfType<MeshRenderer>().size(), 1u) << "only the terrain's own renderer is active";
    EXPECT_EQ(terrain->PrototypeObject(1), nullptr);
    EXPECT_EQ(log.Count(LogKind::Error, "1 trees name a prototype that does not exist"), 1);
}

}  // namespace
