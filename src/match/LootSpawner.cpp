/*
 * Fills the marked spots of a map with random pickups, once, on the server. Start calls SpawnLoot,
 * which first turns the configured zones into checked tables of catalogue items, then walks the
 * tagged markers, picks a table for each and draws from it a random number of times. Each drawn
 * line goes through Lay, which scatters a copy of the item near the marker and hands it to the
 * session. The tables live only as long as that one call, while the pickups stay listed in the
 * component.
 */
#include "match/LootSpawner.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/Korvo.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "match/LootSpot.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// Catalogue index of the item whose template is `ref`, or -1.
int CatalogueIndexOf(const ItemManager& catalogue, const TemplateRef& ref) {
    if (ref.empty()) return -1;
    // An index counts only when GetItem also yields an item for it, so a listed template without a
    // usable item reads as not found.
    for (size_t i = 0; i < catalogue.ItemsList.size(); ++i)
        if (catalogue.ItemsList[i] == ref && catalogue.GetItem(static_cast<int>(i))) return static_cast<int>(i);
    return -1;
}

// The ammunition a firearm of the catalogue loads, or null for anything else.
ItemData* AmmunitionOf(const ItemManager& catalogue, const ItemData& item) {
    auto* gun = dynamic_cast<const FPSWeaponEquipment*>(item.FPSPrototype.Get());
    if (!gun) return nullptr;
    // A weapon whose ammunition is not in the catalogue passes -1 on to GetItem, and the code
    // relies on null coming back for it.
    return catalogue.GetItem(CatalogueIndexOf(catalogue, gun->ItemUsed));
}

bool UsedInMode(const LootEntry& entry, LevelType mode) {
    return entry.Modes.empty() || std::find(entry.Modes.begin(), entry.Modes.end(), mode) != entry.Modes.end();
}

}  // namespace

void LootSpawner::Start() { SpawnLoot(); }

std::vector<LootSpawner::Table> LootSpawner::BuildTables(const ItemManager& catalogue) const {
    std::vector<Table> tables;
    std::set<std::string> seen;
    for (const LootZone& zone : Zones) {
        // The name is recorded on the first sight, so a second zone of the same name is reported
        // and its entries are not merged into the first.
        if (!seen.insert(zone.Zone).second) {
            Log::Error("Loot: zone \"" + zone.Zone + "\" is defined twice; the first one is used");
            continue;
        }
        Table table;
        table.zone = zone.Zone;
        // A spot never takes more than MaxDrawsPerSpot draws: a typo in the table must not
        // bury the map under millions of pickups at the launch.
        table.drawsMin = std::clamp(zone.DrawsMin, 0, MaxDrawsPerSpot);
        // The lower bound is the minimum already clamped, which keeps the range in order: 5 to 2
        // becomes 5 to 5, and -1 to 20 becomes 0 to 16.
        table.drawsMax = std::clamp(zone.DrawsMax, table.drawsMin, MaxDrawsPerSpot);
        if (zone.DrawsMin < 0 || zone.DrawsMax < zone.DrawsMin || zone.DrawsMax > MaxDrawsPerSpot)
            Log::Error("Loot: zone \"" + zone.Zone + "\" draws " + std::to_string(zone.DrawsMin) + " to " +
                       std::to_string(zone.DrawsMax) + "; read as " + std::to_string(table.drawsMin) + " to " +
                       std::to_string(table.drawsMax));
        for (const LootEntry& entry : zone.Entries) {
            if (!UsedInMode(entry, Mode)) continue;
            ItemData* item = catalogue.GetItem(CatalogueIndexOf(catalogue, entry.Item));
            if (!item) {
                Log::Error("Loot: zone \"" + zone.Zone + "\" names \"" + entry.Item.name +
                           "\", which is not in the item catalogue; it is left out");
                continue;
            }
            // The negated comparison also drops a weight that is not a number, and an infinite one
            // would spoil the total. These lines are skipped without a message, since 0 is a valid
            // way to switch a line off.
            if (!(entry.Weight > 0.0f) || !std::isfinite(entry.Weight)) continue;
            Line line;
            line.item = item;
            line.weight = entry.Weight;
            // At least one unit always lies in a pickup, even when both the entry and the item
            // give 0.
            line.quantity = entry.Quantity > 0 ? entry.Quantity : std::max(1, item->GetQuantity());
            if (entry.AmmoQuantity > 0) {
                line.ammo = AmmunitionOf(catalogue, *item);
                if (line.ammo) line.ammoQuantity = entry.AmmoQuantity;
                else
                    Log::Error("Loot: \"" + entry.Item.name + "\" in zone \"" + zone.Zone +
                               "\" has AmmoQuantity but loads no ammunition of the catalogue");
            }
            // Only lines that are kept add to the total, because Draw needs it to equal the sum of
            // the weights in the table.
            table.totalWeight += line.weight;
            table.lines.push_back(line);
        }
        if (table.lines.empty() && table.drawsMax > 0)
            Log::Error("Loot: zone \"" + zone.Zone + "\" has nothing to draw in this mode; its spots stay empty");
        tables.push_back(std::move(table));
    }
    return tables;
}

// The result points into the vector passed in, so it holds only while that vector lives unchanged.
const LootSpawner::Table* LootSpawner::TableFor(const std::vector<Table>& tables, const std::string& zone) const {
    for (const Table& table : tables)
        if (table.zone == zone) return &table;
    return nullptr;
}

const LootSpawner::Line* LootSpawner::Draw(const Table& table) const {
    if (table.lines.empty() || !(table.totalWeight > 0.0f)) return nullptr;
    // The pick walks along the weights laid end to end. With weights 1 and 3 and a random value of
    // 0.5 it starts at 2, passes the first line, and the remaining 1 is below 3, so the second
    // line is drawn.
    float pick = Random::Value() * table.totalWeight;
    for (const Line& line : table.lines) {
        if (pick < line.weight) return &line;
        pick -= line.weight;
    }
    return &table.lines.back();  // Value() may return exactly 1
}

int LootSpawner::SpawnLoot() {
    NetworkManager* session = NetworkManager::singleton();
    // A call without an active server leaves the flag unset, so a later call can still lay the
    // loot.
    if (spawned_ || !session || !session->isServerActive()) return 0;
    // Set before the catalogue is looked up, so a missing catalogue also uses up the single
    // attempt.
    spawned_ = true;
    ItemManager* catalogue = Korvo::itemManager().Get();
    if (!catalogue) {
        Log::Warning("Loot: no item catalogue; the map stays without loot");
        return 0;
    }
    const std::vector<Table> tables = BuildTables(*catalogue);
    std::set<std::string> unknownZones;
    int spots = 0;
    for (GameObject* marker : world().FindGameObjectsWithTag(SpotTag)) {
        const LootSpot* spot = marker->GetComponent<LootSpot>();
        std::string zone = spot && !spot->Zone.empty() ? spot->Zone : DefaultZone;
        const Table* table = TableFor(tables, zone);
        if (!table) {
            // The set keeps the warning to one per unknown zone, however many markers name it.
            if (unknownZones.insert(zone).second)
                Log::Warning("Loot: the table has no zone \"" + zone + "\"; its spots take \"" + DefaultZone + "\"");
            table = TableFor(tables, DefaultZone);
        }
        // Reached with null when the default zone has no table either; the marker is then not
        // counted as a spot.
        if (!table) continue;
        ++spots;
        const Vector3 at = marker->transform().position();
        // The integer range leaves out its upper end, hence the + 1: a table of 1 to 3 draws asks
        // for Range(1, 4).
        const int draws = Random::Range(table->drawsMin, table->drawsMax + 1);
        for (int d = 0; d < draws; ++d) {
            const Line* line = Draw(*table);
            if (!line) break;
            Lay(*line->item, line->quantity, at);
            if (line->ammo) Lay(*line->ammo, line->ammoQuantity, at);
        }
    }
    Log::Info("Loot: " + std::to_string(pickups_.size()) + " pickups on " + std::to_string(spots) + " spots");
    return static_cast<int>(pickups_.size());
}

void LootSpawner::Lay(ItemData& item, int quantity, const Vector3& spot) {
    ItemManager* catalogue = Korvo::itemManager().Get();
    NetworkManager* session = NetworkManager::singleton();
    if (!catalogue || !session) return;
    // A broken radius in the data (negative, not a number) lays the pickup on its marker.
    const float radius = std::isfinite(ScatterRadius) ? std::clamp(ScatterRadius, 0.0f, MaxScatterRadius) : 0.0f;
    // The square root spreads pickups evenly over the disc instead of crowding them at the centre:
    // a value of 0.25 gives half the radius, and that inner circle holds a quarter of the area.
    const float distance = radius * std::sqrt(Random::Value());
    const float angle = Random::Range(0.0f, 2.0f * Math::Pi);
    const Vector3 position = spot + Vector3(distance * std::cos(angle), Lift, distance * std::sin(angle));
    const Quaternion facing = Math::Euler(0.0f, Random::Range(0.0f, 360.0f), 0.0f);
    // The item's own ItemIndex selects the template, so the item must come from this catalogue.
    GameObject* object = world().Instantiate(catalogue->ItemsList[static_cast<size_t>(item.ItemIndex)], position, facing);
    ItemData* pickup = object ? object->GetComponent<ItemData>() : nullptr;
    if (!pickup) {
        if (object) world().Destroy(object);
        return;
    }
    // Identity and quantity are set before Spawn, so the session takes over a finished pickup.
    pickup->ItemID = item.ItemID;
    pickup->ItemIndex = item.ItemIndex;
    pickup->SetupDrop(-1, quantity);  // a firearm lies with a full magazine
    // A copy the session refuses is destroyed, so that no pickup exists on the server alone.
    if (!session->Spawn(object)) {
        world().Destroy(object);
        return;
    }
    pickups_.emplace_back(object);
}

KORVO_COMPONENT(LootSpawner, Field("SpotTag", &LootSpawner::SpotTag), Field("DefaultZone", &LootSpawner::DefaultZone),
                Field("Mode", &LootSpawner::Mode), Field("ScatterRadius", &LootSpawner::ScatterRadius),
                Field("Lift", &LootSpawner::Lift), Field("Zones", &LootSpawner::Zones))
