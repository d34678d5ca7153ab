/*
 * Keeps a terrain's height grid and trees for collision and answers height and tree position
 * lookups from them. The data comes either from the setters or, on enabling with no heights, from
 * the Terrain on the same object. Heights and tree positions are fractions of `size`, turned into
 * world units only when read. Lookups add the object's position but ignore its rotation and scale.
 */
#include "platform/physics/TerrainCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/TerrainData.h"
#include "platform/log/Log.h"
#include "platform/physics/BulletWorld.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Terrain.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

void TerrainCollider::SetHeights(int resolution, std::vector<float> newHeights) {
    heightmapResolution = resolution;
    heights = std::move(newHeights);
    ShapeChanged();
}

float TerrainCollider::HeightSample(int x, int z) const {
    const int res = heightmapResolution;
    if (x < 0 || z < 0 || x >= res || z >= res) return 0.0f;
    // Samples are stored row by row along x: at resolution 3, sample (1, 2) is index 2 * 3 + 1 =
    // 7.
    const size_t i = static_cast<size_t>(z) * static_cast<size_t>(res) + static_cast<size_t>(x);
    // The resolution and the list are set independently, so a short list reads as height 0 past
    // its end, as does a non-finite sample.
    if (i >= heights.size() || !std::isfinite(heights[i])) return 0.0f;
    return Math::Clamp01(heights[i]);
}

float TerrainCollider::SampleHeight(const Vector3& worldPosition) const {
    const Vector3 origin = transform().position();
    const int res = std::max(2, heightmapResolution);
    // Written as a negation so that a NaN size also ends here, before the divisions.
    if (!(size.x > 0) || !(size.z > 0)) return origin.y;
    // Grid coordinates, clamped to the field; the cell is split along its diagonal the way the
    // collision shape splits it.
    const float gx = Math::Clamp((worldPosition.x - origin.x) / size.x, 0.0f, 1.0f) * static_cast<float>(res - 1);
    const float gz = Math::Clamp((worldPosition.z - origin.z) / size.z, 0.0f, 1.0f) * static_cast<float>(res - 1);
    // The last cell starts at res - 2, so the far edge falls in it with a fraction of 1. At
    // resolution 3 and width 10, an offset of 7.5 gives gx 1.5: cell 1, fraction 0.5.
    const int x = std::min(static_cast<int>(gx), res - 2), z = std::min(static_cast<int>(gz), res - 2);
    const float fx = gx - static_cast<float>(x), fz = gz - static_cast<float>(z);
    const float h00 = HeightSample(x, z), h10 = HeightSample(x + 1, z);
    const float h01 = HeightSample(x, z + 1), h11 = HeightSample(x + 1, z + 1);
    float h;
    // Each half is a plane through three corners, and both agree on the diagonal. Corners h00 = 0,
    // h10 = 0.2 and h01 = 0.4 with both fractions 0.25 give 0.05 + 0.1 = 0.15.
    if (fx + fz <= 1.0f) h = h00 + (h10 - h00) * fx + (h01 - h00) * fz;
    else h = h11 + (h01 - h11) * (1.0f - fx) + (h10 - h11) * (1.0f - fz);
    return origin.y + h * size.y;
}

void TerrainCollider::SetTreeInstances(std::vector<TreeInstance> trees) {
    treeInstances = std::move(trees);
    ShapeChanged();
}

bool TerrainCollider::RemoveTreeInstance(int index) {
    if (index < 0 || index >= TreeCount()) return false;
    // Later trees move down by one index. The simulation is told after the erase, with the index
    // the tree had before it.
    treeInstances.erase(treeInstances.begin() + index);
    if (Record() && physics()) physics()->bullet().RemoveTree(*this, index);
    return true;
}

Vector3 TerrainCollider::TreeWorldPosition(int index) const {
    if (index < 0 || index >= TreeCount()) return Vector3(0);
    return transform().position() + treeInstances[static_cast<size_t>(index)].position * size;
}

void TerrainCollider::OnEnable() {
    // Runs before the base class enables the collider, so the copied data is in place by then.
    // Existing heights are kept; otherwise trees set earlier are replaced too.
    if (useTerrainData && heights.empty()) CopyFromTerrain();
    Collider::OnEnable();
}

void TerrainCollider::CopyFromTerrain() {
    const Terrain* terrain = GetComponent<Terrain>();
    if (!terrain) return;
    auto data = terrain->SharedData();
    if (!data) return;
    // One resolution serves both axes. On a mismatch the collider's fields stay untouched.
    if (data->SamplesX() != data->SamplesZ()) {
        Log::Error("TerrainCollider on \"" + name() + "\": the height field must be square (" +
                   std::to_string(data->SamplesX()) + " x " + std::to_string(data->SamplesZ()) + ")");
        return;
    }
    const int resolution = data->SamplesX();
    std::vector<float> samples(static_cast<size_t>(resolution) * static_cast<size_t>(resolution));
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x)
            samples[static_cast<size_t>(z) * static_cast<size_t>(resolution) + static_cast<size_t>(x)] = data->At(x, z);
    heightmapResolution = resolution;
    heights = std::move(samples);
    size = terrain->Size;
    treePrototypes.clear();
    for (const auto& p : terrain->TreePrototypes) treePrototypes.push_back({p.ColliderRadius, p.ColliderHeight});
    treeInstances.clear();
    // A zero extent yields 0 instead of a division by zero.
    auto fraction = [](float v, float extent) { return extent > 0 ? v / extent : 0.0f; };
    for (const auto& t : terrain->Trees) {
        // The render terrain keeps a tree's height above the ground; the collider wants it
        // as a fraction of the terrain's height. Trees without a collider (radius 0) still
        // count, so indices match the renderer's.
        const float u = fraction(t.Position.x, size.x), v = fraction(t.Position.z, size.z);
        const float ground = data->Interpolated(Math::Clamp01(u), Math::Clamp01(v));
        // A tree at x = 50 on a width of 200 gets 0.25; standing 2 above ground 0.3 on a height of
        // 100, it gets 0.32. TreeWorldPosition multiplies by `size` to reverse this.
        treeInstances.push_back({Vector3(u, ground + fraction(t.Position.y, size.y), v), t.Prototype, t.Scale, t.Scale});
    }
}

KORVO_COMPONENT(TerrainCollider, Base<Collider>(), Field("heightmapResolution", &TerrainCollider::heightmapResolution),
                Field("size", &TerrainCollider::size), Field("heights", &TerrainCollider::heights),
                Field("useTerrainData", &TerrainCollider::useTerrainData),
                Field("treePrototypes", &TerrainCollider::treePrototypes),
                Field("treeInstances", &TerrainCollider::treeInstances))
