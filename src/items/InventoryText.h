#pragma once
// The two text forms of an inventory, free of any scene object so that saves, containers,
// backpacks, the network and the fuzz target share one reader.
//
// Inventory text: four sections joined by "|" (identifiers, counts, tags, shortcuts); every
// element is followed by ",". Equipment text: one element per equip slot, each followed by ",".
// Readers take text from other machines: a text over kMaxTextBytes is refused, at most
// kMaxEntries entries are read, and a count, tag or shortcut missing from a short section
// reads as count 0 (the entry is then dropped by the add rule), tag -1, shortcut -1.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct InventoryTextEntry {
    std::string ItemID;
    int Num = 0;
    int NumTag = -1;
    int Shortcut = -1;
    bool operator==(const InventoryTextEntry&) const = default;
};

class InventoryText {
public:
    static constexpr std::size_t kMaxTextBytes = 16 * 1024;
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr std::size_t kMaxLogChars = 64;

    // Integer rule: a decimal 32-bit signed integer, surrounding spaces and one leading sign
    // allowed; false for anything else (empty, garbage, out of range).
    static bool ParseInteger(std::string_view element, int& out);
    // The integer rule with its fallback: an element that cannot be read gives 0.
    static int ReadInteger(std::string_view element);

    static std::string Write(const std::vector<InventoryTextEntry>& entries);
    // Reads the entries with a non-empty identifier, in order. False (logged, `out` emptied)
    // when the text is too long or has fewer than `minSections` sections.
    static bool Read(std::string_view text, std::vector<InventoryTextEntry>& out, std::size_t minSections = 4);

    // One element per slot; negative values are written as -1.
    static std::string WriteEquipment(const std::vector<int>& slotItemIndices);
    // One value per position that is not empty and reads as an integer; `valid[i]` says
    // whether position i had one. False (logged) for a text that is too long.
    static bool ReadEquipment(std::string_view text, std::vector<int>& values, std::vector<bool>& valid);

    // Text from a client made safe for a log line: control characters and tag brackets
    // escaped, at most kMaxLogChars characters kept.
    static std::string ForLog(std::string_view text);

    // Splits at `separator`; the part after the last separator is kept even when empty.
    static std::vector<std::string_view> Split(std::string_view text, char separator, std::size_t maxParts);
};
