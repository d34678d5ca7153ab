// Reading and writing inventory texts of 30 entries: the bare text form, and a whole
// inventory (catalogue lookups, stacking, the change counter) read from and written to text.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/InventoryText.h"
#include "platform/log/Log.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {

// Entry i mixes filled and -1 values so the text is not uniform: i = 4 gives {"QX4", 29, -1, 4},
// while i = 9 gives {"QX9", 64, 30, -1}. The third value is 30 for every third entry, and the
// fourth is set for the first six only.
std::vector<InventoryTextEntry> ThirtyEntries() {
    std::vector<InventoryTextEntry> entries;
    for (int i = 0; i < 30; ++i) entries.push_back({"QX" + std::to_string(i), 1 + i * 7, i % 3 ? -1 : 30, i < 6 ? i : -1});
    return entries;
}

void BM_WriteText(benchmark::State& state) {
    const auto entries = ThirtyEntries();
    for (auto _ : state) benchmark::DoNotOptimize(InventoryText::Write(entries));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteText);

void BM_ReadText(benchmark::State& state) {
    const std::string text = InventoryText::Write(ThirtyEntries());
    // Kept outside the loop, so all passes read into the same vector rather than a new one each
    // time.
    std::vector<InventoryTextEntry> out;
    for (auto _ : state) {
        InventoryText::Read(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadText);

// A catalogue of 30 items (half of them stackable) and an inventory holding one of each.
struct InventoryWorld {
    World world;
    // Built from world, so it must be declared after it; members are destroyed in reverse order,
    // which ends the scope before the world goes.
    WorldScope scope{world};
    CharacterInventory* inventory = nullptr;
    // The order matters: the templates go in before the scene whose ItemsList names them, and the
    // manager and carrier can be looked up only once that scene is loaded.
    InventoryWorld() {
        Log::SetLevel(LogLevel::Error);
        std::string list;
        for (int i = 0; i < 30; ++i) {
            const std::string name = "bench/Item" + std::to_string(i);
            world.Templates().Add(name, R"({"name": "Item", "components": [{"type": "ItemData", "Stack": )" +
                                            std::string(i % 2 ? "true" : "false") + "}]}");
            // A comma goes before each name but the first, which keeps the joined list valid JSON.
            list += (i ? ",\"" : "\"") + name + "\"";
        }
        world.LoadSceneFromText("bench", R"({"objects": [{"name": "Items", "components": [{"type": "ItemManager",
            "ItemsList": [)" + list + R"(]}]}, {"name": "Carrier", "components": [{"type": "CharacterInventory"}]}]})");
        Korvo::FillByType(Korvo::itemManager(), "ItemManager");
        inventory = world.Find("Carrier")->GetComponent<CharacterInventory>();
    }
};

void BM_InventoryFromText(benchmark::State& state) {
    InventoryWorld w;
    const std::string text = InventoryText::Write(ThirtyEntries());
    for (auto _ : state) w.inventory->SetItemsFromText(text);
    state.SetItemsProcessed(state.iterations());
    // Read after the loop, so it reports what the last pass left in the inventory.
    state.counters["entries"] = static_cast<double>(w.inventory->Items.size());
}
BENCHMARK(BM_InventoryFromText);

void BM_InventoryToText(benchmark::State& state) {
    InventoryWorld w;
    // Filled once before the loop, so only the writing is timed.
    w.inventory->SetItemsFromText(InventoryText::Write(ThirtyEntries()));
    for (auto _ : state) benchmark::DoNotOptimize(w.inventory->GetItemDataText());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InventoryToText);

}  // namespace
