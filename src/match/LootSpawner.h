#pragma once
// Lays the loot of a match on the map: once, when it starts on the server (it rides on the
// match-rules object, so it starts with the match), every scene object tagged "LootSpot"
// gets pickups drawn from the weighted table of its zone (LootSpot::Zone). Each pickup is a
// networked copy of a catalogue item's own template, spawned through the session so that
// it exists on every peer, and scattered within ScatterRadius of its marker. A firearm
// brings its own ammunition beside it. Lines whose Modes leave out this match's Mode are
// never drawn (building pieces and materials belong to the modes that build).
//
// Data problems are reported once, at start, and the rest of the table still works: an
// item that is not in the catalogue, a zone that is defined twice or has no drawable line,
// a draw range that is negative or reversed, a marker whose zone the table lacks (it takes
// DefaultZone). Without a catalogue or a session nothing is laid, with a warning.

#include <string>
#include <vector>

#include "core/LevelType.h"
#include "match/LootZone.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class ItemData;
class ItemManager;

class LootSpawner : public Component {
public:
    // ---- Fields (template-settable) ----
    std::string SpotTag = "LootSpot";
    std::string DefaultZone = "Open";  // for markers without a zone, or with one the table lacks
    LevelType Mode = LevelType::BattleRoyale;
    float ScatterRadius = 1.0f;   // metres around the marker, in the horizontal plane
    float Lift = 0.1f;            // metres above the marker, so a pickup lies on the floor
    std::vector<LootZone> Zones;

    static constexpr int MaxDrawsPerSpot = 16;
    static constexpr float MaxScatterRadius = 10.0f;

    // The pickups laid by this spawner (destroyed ones, picked up, read as absent).
    const std::vector<Ref<GameObject>>& Pickups() const { return pickups_; }
    bool HasSpawned() const { return spawned_; }

    // Lays the loot now, if this peer is the server and it has not been laid yet. Returns
    // the number of pickups laid.
    int SpawnLoot();

protected:
    void Start() override;

private:
    struct Line {
        ItemData* item = nullptr;
        ItemData* ammo = nullptr;
        int quantity = 0;
        int ammoQuantity = 0;
        float weight = 0.0f;
    };
    struct Table {
        std::string zone;
        int drawsMin = 0;
        int drawsMax = 0;
        std::vector<Line> lines;
        float totalWeight = 0.0f;
    };
    std::vector<Table> BuildTables(const ItemManager& catalogue) const;
    const Table* TableFor(const std::vector<Table>& tables, const std::string& zone) const;
    const Line* Draw(const Table& table) const;
    void Lay(ItemData& item, int quantity, const Vector3& spot);

    bool spawned_ = false;
    std::vector<Ref<GameObject>> pickups_;
};
