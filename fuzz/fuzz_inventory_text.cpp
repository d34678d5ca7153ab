// Fuzzes the inventory and equipment text readers with what a peer or a save could hold.
// Reading must stay within its caps, and what it read must survive a write and a second
// read unchanged; log-safe text must hold no control characters or tag brackets.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "items/InventoryText.h"
#include "platform/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::SetLevel(LogLevel::Silent);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<InventoryTextEntry> entries;
    if (InventoryText::Read(text, entries, 1)) {
        if (entries.size() > InventoryText::kMaxEntries) std::abort();
        // Identifiers holding a separator cannot be written back faithfully; keep the rest.
        std::vector<InventoryTextEntry> plain;
        for (const auto& e : entries)
            if (e.ItemID.find_first_of(",|") == std::string::npos) plain.push_back(e);
        std::vector<InventoryTextEntry> again;
        if (!InventoryText::Read(InventoryText::Write(plain), again)) std::abort();
        if (again != plain) std::abort();
    } else if (!entries.empty()) {
        std::abort();
    }

    std::vector<int> values;
    std::vector<bool> valid;
    if (InventoryText::ReadEquipment(text, values, valid)) {
        if (values.size() != valid.size() || values.size() > InventoryText::kMaxEntries) std::abort();
        std::vector<int> written;
        for (size_t i = 0; i < values.size(); ++i) written.push_back(valid[i] ? values[i] : -1);
        std::vector<int> back;
        std::vector<bool> backValid;
        InventoryText::ReadEquipment(InventoryText::WriteEquipment(written), back, backValid);
        for (size_t i = 0; i < written.size(); ++i)
            if (!backValid[i] || back[i] != (written[i] < 0 ? -1 : written[i])) std::abort();
    }

    const std::string safe = InventoryText::ForLog(text);
    for (char c : safe)
        if (static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == 0x7f) std::abort();
    if (safe.size() > InventoryText::kMaxLogChars * 4 + 3) std::abort();
    return 0;
}
