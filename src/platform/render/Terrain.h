#pragma once
// A terrain: a height field laid over Size.x by Size.z metres from its object's position
// along +X and +Z, rising up to Size.y metres, with tree instances standing on it. The object
// must not be rotated or scaled. A MeshRenderer with Mesh "Terrain" on the same object draws
// it; the physics terrain collider reads the same component.
//
// Trees (and rocks: anything placed in numbers) are instances of prototypes. A prototype
// names a template; when the terrain wakes it builds one copy of each under an inactive child
// "TreePrototypes", so the copy never runs or draws by itself, and the renderer (and the
// physics) read the prototype's parts from it and repeat them at every instance.

#include <memory>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

class TerrainData;

struct TerrainTreePrototype {
    TemplateRef Template;
    // The upright capsule each instance collides as, from its base up, before the instance's
    // scale (the physics terrain reads these); a radius of 0 does not collide (bushes).
    float ColliderRadius = 0.3f;
    float ColliderHeight = 6.0f;
};
KORVO_DECLARE_RECORD(TerrainTreePrototype);

struct TerrainTree {
    // Local to the terrain: x and z in metres from its origin corner; y is the height above
    // the ground there (usually 0; negative sinks the instance in).
    Vector3 Position{0, 0, 0};
    int Prototype = 0;
    float Scale = 1.0f;
    float Rotation = 0.0f;  // about Y, degrees
};
KORVO_DECLARE_RECORD(TerrainTree);

class Terrain : public Component {
public:
    std::string HeightMap;  // a height-field picture resource (see TerrainData)
    Vector3 Size{1000, 100, 1000};
    // A picture stretched over the whole terrain (ground colours, roads, sand); optional.
    std::string ColourMap;
    // A grey picture tiled every DetailSize metres and multiplied in (mid-grey leaves the
    // colour as is), so the ground keeps a grain close up; optional.
    std::string DetailMap;
    float DetailSize = 8.0f;
    std::vector<TerrainTreePrototype> TreePrototypes;
    std::vector<TerrainTree> Trees;

    // Out of line: the type's vtable and type information live in its .cpp, so every program
    // that uses the type also links its data-file registration.
    ~Terrain() override;

    // The height field, loaded on first use; null when HeightMap is missing or broken (the
    // terrain is flat at the object's height then).
    const TerrainData* Data() const;
    std::shared_ptr<const TerrainData> SharedData() const;
    // Replaces the height field (tests, generated terrain).
    void SetData(std::shared_ptr<const TerrainData> data);

    // World height of the ground below (or above) a world point; edges extend outwards.
    float SampleHeight(const Vector3& worldPoint) const;
    // World up-facing unit normal of the ground there.
    Vector3 SampleNormal(const Vector3& worldPoint) const;
    // Whether the point lies over the terrain's rectangle.
    bool Contains(const Vector3& worldPoint) const;

    // A tree's pose in the world: standing on the ground at its position.
    Vector3 TreeWorldPosition(int index) const;
    Quaternion TreeWorldRotation(int index) const;
    // Removes a tree (felled, cut); false for an invalid index. Raises TreesVersion.
    bool RemoveTree(int index);
    void SetTrees(std::vector<TerrainTree> trees);
    // Raised on every change made through RemoveTree or SetTrees, so readers rebuild their
    // copies only when it moves.
    int TreesVersion() const { return treesVersion_; }

    // The prototype's copy (built at Awake), or null for an invalid index or missing template.
    GameObject* PrototypeObject(int index) const;

protected:
    void Awake() override;

private:
    mutable std::shared_ptr<const TerrainData> data_;
    mutable bool loadTried_ = false;
    int treesVersion_ = 0;
    std::vector<Ref<GameObject>> prototypes_;
};
