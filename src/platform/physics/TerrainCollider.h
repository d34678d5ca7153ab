#pragma once
// A height-field terrain with its trees. The object's position is the terrain's corner: the
// field spans `size.x` along X and `size.z` along Z from there, and `heights` (row by row
// along Z, `heightmapResolution` samples per row and per column, each 0 to 1) lift it up to
// `size.y`. Rotation and scale of the object are ignored, as terrains are axis-aligned.
// Missing samples count as 0 and extra ones are dropped, with a logged error.
//
// Each tree instance collides as an upright capsule of its prototype; ray hits on a tree
// report this collider and the tree's index (RaycastHit::treeIndex). Trees are listed and
// changed through the operations below (the `treeInstances` field is the loaded list).

#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/TreeInstance.h"
#include "platform/physics/TreePrototype.h"

class TerrainCollider : public Collider {
public:
    int heightmapResolution = 33;
    Vector3 size{100, 30, 100};
    std::vector<float> heights;
    std::vector<TreePrototype> treePrototypes;
    std::vector<TreeInstance> treeInstances;
    // With no heights of its own, the collider takes the height field, size and trees of a
    // render Terrain on the same object, so a level describes its ground once.
    bool useTerrainData = true;

    Kind kind() const override { return Kind::Terrain; }

    void SetHeights(int resolution, std::vector<float> newHeights);
    // The terrain's world height under a world position (clamped to the terrain's area).
    float SampleHeight(const Vector3& worldPosition) const;

    const std::vector<TreeInstance>& TreeInstances() const { return treeInstances; }
    int TreeCount() const { return static_cast<int>(treeInstances.size()); }
    void SetTreeInstances(std::vector<TreeInstance> trees);
    // Removes the tree at `index` (later trees move down by one); false for a bad index.
    bool RemoveTreeInstance(int index);
    // World position of a tree's base; zero for a bad index.
    Vector3 TreeWorldPosition(int index) const;
    // Sample (x, z) of the height field, 0 for samples outside it or missing.
    float HeightSample(int x, int z) const;

protected:
    void OnEnable() override;

private:
    void CopyFromTerrain();
};
