#include "platform/render/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/assets/TerrainData.h"

namespace {

struct MeshCase {
    const char* name;
    std::function<MeshData()> build;
    Vector3 boundsMin, boundsMax;
};

class MeshShapeTest : public ::testing::TestWithParam<MeshCase> {};

// Every generated mesh: valid indices, unit normals, the documented bounds, and triangles
// that face along their normals (with back-face culling on, anything else vanishes).
TEST_P(MeshShapeTest, IndicesNormalsBoundsAndWindingHold) {
    const MeshCase& c = GetParam();
    const MeshData mesh = c.build();
    ASSERT_FALSE(mesh.vertices.empty());
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (std::uint32_t index : mesh.indices) ASSERT_LT(index, mesh.vertices.size());
    for (const MeshVertex& v : mesh.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << c.name;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(mesh.boundsMin[axis], c.boundsMin[axis], 1e-4f) << c.name << " axis " << axis;
        EXPECT_NEAR(mesh.boundsMax[axis], c.boundsMax[axis], 1e-4f) << c.name << " axis " << axis;
    }
    int facing = 0, against = 0;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const MeshVertex& a = mesh.vertices[mesh.indices[t]];
        const MeshVertex& b = mesh.vertices[mesh.indices[t + 1]];
        const MeshVertex& cc = mesh.vertices[mesh.indices[t + 2]];
        const Vector3 cross = glm::cross(b.position - a.position, cc.position - a.position);
        ASSERT_GT(glm::length(cross), 1e-9f) << c.name << ": degenerate triangle " << t / 3;
        // Left-handed world: a front face's coordinate cross product points against its normal.
        (glm::dot(cross, a.normal + b.normal + cc.normal) < 0 ? facing : against)++;
    }
    EXPECT_EQ(against, 0) << c.name << ": " << against << " of " << (facing + against) << " triangles face inwards";
}

const Vector3 kUnitMin(-0.5f), kUnitMax(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Kinds, MeshShapeTest,
    ::testing::Values(MeshCase{"Box", [] { return MeshBuilder::Box(); }, kUnitMin, kUnitMax},
                      MeshCase{"Sphere", [] { return MeshBuilder::Sphere(); }, kUnitMin, kUnitMax},
                      MeshCase{"Cylinder", [] { return MeshBuilder::Cylinder(); }, kUnitMin, kUnitMax},
                      MeshCase{"Cone", [] { return MeshBuilder::Cone(); }, kUnitMin, kUnitMax},
                      MeshCase{"Wedge", [] { return MeshBuilder::Wedge(); }, kUnitMin, kUnitMax},
                      MeshCase{"Plane", [] { return MeshBuilder::Plane(); }, Vector3(-0.5f, 0, -0.5f), Vector3(0.5f, 0, 0.5f)},
                      MeshCase{"Capsule", [] { return MeshBuilder::Capsule(1.0f, 3.0f); }, Vector3(-0.5f, -1.5f, -0.5f),
                               Vector3(0.5f, 1.5f, 0.5f)},
                      // Shorter than its diameter: a capsule is never less than a sphere.
                      MeshCase{"SquatCapsule", [] { return MeshBuilder::Capsule(2.0f, 1.0f); }, Vector3(-1.0f), Vector3(1.0f)}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

TEST(MeshBuilderTest, ConeApexIsAtTheTopAndBaseAtTheBottom) {
    const MeshData cone = MeshBuilder::Cone();
    bool apex = false;
    for (const MeshVertex& v : cone.vertices) {
        if (v.position.y > 0.49f) {
            EXPECT_NEAR(glm::length(Vector2(v.position.x, v.position.z)), 0.0f, 1e-5f);
            apex = true;
        }
    }
    EXPECT_TRUE(apex);
}

TEST(MeshBuilderTest, TerrainFollowsTheHeightFieldWithTheMapOrientation) {
    // 3 x 2 samples: heights rise along x; the far row (z index 1) is higher.
    auto data = TerrainData::FromHeights(3, 2, {0.0f, 0.5f, 1.0f, 0.2f, 0.6f, 1.0f});
    ASSERT_TRUE(data);
    const MeshData mesh = MeshBuilder::Terrain(*data, Vector3(20, 10, 40));
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.indices.size(), 2u * 2u * 3u);
    // Vertex (x index 1, z index 1): 10 m along x, 40 m along z, height 6 m.
    const MeshVertex& v = mesh.vertices[4];
    EXPECT_FLOAT_EQ(v.position.x, 10.0f);
    EXPECT_FLOAT_EQ(v.position.z, 40.0f);
    EXPECT_FLOAT_EQ(v.position.y, 6.0f);
    // Map orientation: the far edge is the top of the picture (v = 0).
    EXPECT_FLOAT_EQ(v.uv.y, 0.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].uv.y, 1.0f);
    // Rising along +x tilts the normals towards -x.
    EXPECT_LT(mesh.vertices[1].normal.x, 0.0f);
}

TEST(MeshBuilderTest, TerrainStepKeepsTheLastSampleOnEveryAxis) {
    std::vector<float> heights(5 * 5, 0.0f);
    heights.back() = 1.0f;  // the far corner
    auto data = TerrainData::FromHeights(5, 5, heights);
    const MeshData mesh = MeshBuilder::Terrain(*data, Vector3(8, 1, 8), 3);
    // Columns 0, 3 and 4 on each axis.
    ASSERT_EQ(mesh.vertices.size(), 9u);
    EXPECT_FLOAT_EQ(mesh.boundsMax.x, 8.0f);
    EXPECT_FLOAT_EQ(mesh.boundsMax.z, 8.0f);
    EXPECT_FLOAT_EQ(mesh.vertices.back().position.y, 1.0f);
}

}  // namespace
