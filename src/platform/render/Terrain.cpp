/*
 * Answers ground height and slope queries from a lazily loaded height field and manages the trees
 * standing on it. Queries go through Data(), which loads at most once, and add the object's
 * position, so they follow the object if it moves. Awake builds the prototype copies, and trees
 * refer to them by index. Tree edits made through the methods raise a version number; direct edits
 * to Trees do not.
 */
#include "platform/render/Terrain.h"

#include <cmath>

#include "platform/assets/TerrainData.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"

Terrain::~Terrain() = default;

const TerrainData* Terrain::Data() const {
    if (!data_ && !loadTried_ && !HeightMap.empty()) {
        // Set before loading, so a failed load is not tried again on each query. An empty
        // HeightMap leaves it unset, and a name assigned later is still loaded.
        loadTried_ = true;
        data_ = TerrainData::Load(HeightMap);
    }
    return data_.get();
}

std::shared_ptr<const TerrainData> Terrain::SharedData() const {
    // Called for its side effect of filling data_. The shared pointer keeps the height field alive
    // after SetData replaces it, which the raw pointer from Data() cannot do.
    Data();
    return data_;
}

void Terrain::SetData(std::shared_ptr<const TerrainData> data) {
    data_ = std::move(data);
    // Makes the given data final even when it is null: HeightMap is then not loaded and the
    // terrain stays flat.
    loadTried_ = true;
}

float Terrain::SampleHeight(const Vector3& worldPoint) const {
    const Vector3 origin = transform().position();
    const TerrainData* data = Data();
    if (!data || Size.x <= 0 || Size.z <= 0) return origin.y;
    // Fractions across the terrain: origin x 100, Size.x 1000 and world x 350 give u = 0.25. The
    // point's own y is not used.
    const float u = (worldPoint.x - origin.x) / Size.x, v = (worldPoint.z - origin.z) / Size.z;
    return origin.y + data->Interpolated(u, v) * Size.y;
}

Vector3 Terrain::SampleNormal(const Vector3& worldPoint) const {
    const TerrainData* data = Data();
    if (!data || Size.x <= 0 || Size.z <= 0) return Math::Up;
    // Central differences over one grid cell each way, kept on the terrain so that the
    // clamped edges do not flatten the slope there.
    const Vector3 origin = transform().position();
    const float cellX = Size.x / static_cast<float>(data->SamplesX() - 1);
    const float cellZ = Size.z / static_cast<float>(data->SamplesZ() - 1);
    const float x0 = Math::Clamp(worldPoint.x - cellX, origin.x, origin.x + Size.x);
    const float x1 = Math::Clamp(worldPoint.x + cellX, origin.x, origin.x + Size.x);
    const float z0 = Math::Clamp(worldPoint.z - cellZ, origin.z, origin.z + Size.z);
    const float z1 = Math::Clamp(worldPoint.z + cellZ, origin.z, origin.z + Size.z);
    const float z = Math::Clamp(worldPoint.z, origin.z, origin.z + Size.z);
    const float x = Math::Clamp(worldPoint.x, origin.x, origin.x + Size.x);
    // Dividing by the clamped distance keeps the slope right at a border, where only one cell is
    // left. A point a cell or more outside clamps both ends to the same edge, and the slope is
    // taken as 0.
    const float slopeX = x1 > x0 ? (SampleHeight(Vector3(x1, 0, z)) - SampleHeight(Vector3(x0, 0, z))) / (x1 - x0) : 0.0f;
    const float slopeZ = z1 > z0 ? (SampleHeight(Vector3(x, 0, z1)) - SampleHeight(Vector3(x, 0, z0))) / (z1 - z0) : 0.0f;
    // A rise of 2 metres over 20 along x gives (-0.1, 1, 0) before normalising.
    return Math::Normalized(Vector3(-slopeX, 1.0f, -slopeZ));
}

bool Terrain::Contains(const Vector3& worldPoint) const {
    const Vector3 origin = transform().position();
    return worldPoint.x >= origin.x && worldPoint.x <= origin.x + Size.x && worldPoint.z >= origin.z &&
           worldPoint.z <= origin.z + Size.z;
}

Vector3 Terrain::TreeWorldPosition(int index) const {
    if (index < 0 || index >= static_cast<int>(Trees.size())) return transform().position();
    const TerrainTree& tree = Trees[static_cast<size_t>(index)];
    Vector3 p = transform().position() + Vector3(tree.Position.x, 0, tree.Position.z);
    // Replaces the starting y, which SampleHeight ignores. Ground at 12 with Position.y = -0.5
    // puts the tree at 11.5.
    p.y = SampleHeight(p) + tree.Position.y;
    return p;
}

Quaternion Terrain::TreeWorldRotation(int index) const {
    if (index < 0 || index >= static_cast<int>(Trees.size())) return Math::Identity();
    return Math::Euler(0, Trees[static_cast<size_t>(index)].Rotation, 0);
}

bool Terrain::RemoveTree(int index) {
    if (index < 0 || index >= static_cast<int>(Trees.size())) return false;
    // Later trees move down one index, so indices held elsewhere go stale; to remove several, work
    // from the highest index down.
    Trees.erase(Trees.begin() + index);
    ++treesVersion_;
    return true;
}

void Terrain::SetTrees(std::vector<TerrainTree> trees) {
    Trees = std::move(trees);
    ++treesVersion_;
}

GameObject* Terrain::PrototypeObject(int index) const {
    if (index < 0 || index >= static_cast<int>(prototypes_.size())) return nullptr;
    return prototypes_[static_cast<size_t>(index)].Get();
}

void Terrain::Awake() {
    // Loads the height field now, so the first height query does not have to.
    Data();
    if (TreePrototypes.empty()) return;
    GameObject* holder = world().CreateObject("TreePrototypes", &transform());
    // Must come before the copies are made, so that they are created under an inactive parent and
    // never become active.
    holder->SetActive(false);
    for (size_t i = 0; i < TreePrototypes.size(); ++i) {
        const TemplateRef& ref = TreePrototypes[i].Template;
        GameObject* copy = ref.empty() ? nullptr : world().Instantiate(ref, transform().position(), Math::Identity(), &holder->transform());
        if (!copy) Log::ErrorOnce("Terrain.prototype." + ref.name, "Terrain '" + name() + "': tree prototype " +
                                                                          std::to_string(i) + " ('" + ref.name + "') cannot be built");
        // A failed copy is stored as null to keep this list in step with TreePrototypes; skipping
        // it would shift the prototype of later trees.
        prototypes_.emplace_back(copy);
    }
    // Counted first so that many bad trees give one message. They stay in Trees, and a tree whose
    // prototype exists but could not be built is not counted.
    int bad = 0;
    for (const TerrainTree& tree : Trees)
        if (tree.Prototype < 0 || tree.Prototype >= static_cast<int>(prototypes_.size())) ++bad;
    if (bad > 0)
        Log::Error("Terrain '" + name() + "': " + std::to_string(bad) + " trees name a prototype that does not exist");
}

KORVO_RECORD(TerrainTreePrototype, Field("Template", &TerrainTreePrototype::Template),
             Field("ColliderRadius", &TerrainTreePrototype::ColliderRadius),
             Field("ColliderHeight", &TerrainTreePrototype::ColliderHeight))
KORVO_RECORD(TerrainTree, Field("Position", &TerrainTree::Position), Field("Prototype", &TerrainTree::Prototype),
             Field("Scale", &TerrainTree::Scale), Field("Rotation", &TerrainTree::Rotation))
KORVO_COMPONENT(Terrain, Field("HeightMap", &Terrain::HeightMap), Field("Size", &Terrain::Size),
                Field("ColourMap", &Terrain::ColourMap), Field("DetailMap", &Terrain::DetailMap),
                Field("DetailSize", &Terrain::DetailSize), Field("TreePrototypes", &Terrain::TreePrototypes),
                Field("Trees", &Terrain::Trees))
