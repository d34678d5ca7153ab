/*
 * Turns inventories and equipment slots into delimited text and reads them back. Writers put a
 * comma after each element, so the inventory reader drops the empty part that the last comma of a
 * section leaves behind. Parts are views into the caller's text and are parsed or copied before a
 * reader returns, so the text need not outlive that call. A number that cannot be read becomes a
 * fallback value; an oversized text or too few sections refuses the whole input. No state is kept
 * between calls.
 */
#include "items/InventoryText.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/log/Log.h"

// Once maxParts is reached the remaining text is dropped, not joined to the last part: "a,b,c"
// with a limit of 2 gives "a" and "b". Empty text gives one empty part unless the limit is 0.
std::vector<std::string_view> InventoryText::Split(std::string_view text, char separator, std::size_t maxParts) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() < maxParts) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Writes `out` only on success, so a caller's preset value survives a failed parse.
bool InventoryText::ParseInteger(std::string_view element, int& out) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!element.empty() && isSpace(element.front())) element.remove_prefix(1);
    while (!element.empty() && isSpace(element.back())) element.remove_suffix(1);
    if (!element.empty() && element.front() == '+') {
        element.remove_prefix(1);
        // std::from_chars takes a minus but no plus, so the plus is stripped by hand; without this
        // check "+-5" would then read as -5.
        if (!element.empty() && element.front() == '-') return false;
    }
    if (element.empty() || element.front() == '+') return false;
    std::int64_t value = 0;
    const char* first = element.data();
    const char* last = first + element.size();
    // At most 10 digits and a sign fit a 32-bit value; longer texts cannot.
    if (element.size() > 11) return false;
    // Parsing into 64 bits lets an 11-character text such as 99999999999 be read without overflow,
    // so the range check below can reject it. Comparing the end pointer rejects trailing
    // characters, as in "12x".
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last) return false;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(value);
    return true;
}

int InventoryText::ReadInteger(std::string_view element) {
    int value = 0;
    return ParseInteger(element, value) ? value : 0;
}

// Builds the four columns side by side, so element i of each section belongs to entry i.
// Identifiers are written unescaped and must not contain a comma or a bar. Entries (a, 2, -1, 0)
// and (b, 1, 5, -1) give "a,b,|2,1,|-1,5,|0,-1,"; an empty list gives "|||", which still has four
// sections.
std::string InventoryText::Write(const std::vector<InventoryTextEntry>& entries) {
    std::string ids, nums, tags, shortcuts;
    for (const auto& e : entries) {
        ids += e.ItemID;
        ids += ',';
        nums += std::to_string(e.Num);
        nums += ',';
        tags += std::to_string(e.NumTag);
        tags += ',';
        shortcuts += std::to_string(e.Shortcut);
        shortcuts += ',';
    }
    return ids + "|" + nums + "|" + tags + "|" + shortcuts;
}

bool InventoryText::Read(std::string_view text, std::vector<InventoryTextEntry>& out, std::size_t minSections) {
    out.clear();
    if (text.size() > kMaxTextBytes) {
        Log::Error("Inventory text refused: " + std::to_string(text.size()) + " bytes, more than " +
                   std::to_string(kMaxTextBytes));
        return false;
    }
    const auto sections = Split(text, '|', 5);
    if (sections.size() < minSections) {
        Log::Error("Inventory text refused: " + std::to_string(sections.size()) + " sections in \"" + ForLog(text) +
                   "\"");
        return false;
    }
    // The empty part after a section's final "," is the terminator, not an element.
    auto section = [&](std::size_t s) {
        std::vector<std::string_view> parts;
        // The extra part leaves room for the terminator of a full list: 256 elements split into
        // 257 parts, and the empty last one is removed. With 257 elements the last part is not
        // empty, which reveals the excess.
        if (s < sections.size()) parts = Split(sections[s], ',', kMaxEntries + 1);
        if (!parts.empty() && parts.back().empty()) parts.pop_back();
        return parts;
    };
    const auto ids = section(0), nums = section(1), tags = section(2), shortcuts = section(3);
    bool truncated = false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Only the entry is skipped, not its position, so the columns stay aligned: identifiers
        // "a,,b," with counts "1,2,3," give a with 1 and b with 3.
        if (ids[i].empty()) continue;
        if (out.size() >= kMaxEntries) {
            truncated = true;
            break;
        }
        InventoryTextEntry e;
        e.ItemID = std::string(ids[i]);
        e.Num = i < nums.size() ? ReadInteger(nums[i]) : 0;
        e.NumTag = i < tags.size() ? ReadInteger(tags[i]) : -1;
        e.Shortcut = i < shortcuts.size() ? ReadInteger(shortcuts[i]) : -1;
        out.push_back(std::move(e));
    }
    // The size test also catches an overlong list whose empty identifiers kept `out` below the
    // limit, where the loop never sets `truncated`.
    if (truncated || ids.size() > kMaxEntries)
        Log::Error("Inventory text has more than " + std::to_string(kMaxEntries) + " entries; the rest is dropped");
    return true;
}

std::string InventoryText::WriteEquipment(const std::vector<int>& slotItemIndices) {
    std::string text;
    for (int v : slotItemIndices) {
        text += std::to_string(v < 0 ? -1 : v);
        text += ',';
    }
    return text;
}

bool InventoryText::ReadEquipment(std::string_view text, std::vector<int>& values, std::vector<bool>& valid) {
    values.clear();
    valid.clear();
    if (text.size() > kMaxTextBytes) {
        Log::Error("Equipment text refused: " + std::to_string(text.size()) + " bytes");
        return false;
    }
    // The terminator is kept as a position here: "3,-1," gives values 3, -1, 0 with valid true,
    // true, false. Callers need `valid` to tell an unreadable 0 from a real index 0.
    const auto elements = Split(text, ',', kMaxEntries);
    for (std::string_view element : elements) {
        int v = 0;
        const bool ok = !element.empty() && ParseInteger(element, v);
        values.push_back(ok ? v : 0);
        valid.push_back(ok);
    }
    return true;
}

std::string InventoryText::ForLog(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Counts input characters, not output: an escape takes four, so 64 kept characters can become
    // 256, plus the dots.
    std::size_t kept = 0;
    for (char ch : text) {
        if (kept == kMaxLogChars) {
            out += "...";
            break;
        }
        // Where char is signed, a byte from 0x80 up would be negative, pass the control-character
        // test and index `hex` out of range. A newline becomes \x0a.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
        ++kept;
    }
    return out;
}
