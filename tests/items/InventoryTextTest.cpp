/*
 * Checks the conversion between inventory lists and their text form, in both directions. A text
 * has four sections split by bars (identifiers, counts, tags, shortcuts), and an entry is put
 * together from the values at the same position in each. The tests go from writing and the integer
 * rule to reading whole texts, including short, odd and oversized ones, and then to the simpler
 * equipment list and the escaping used for log output.
 */
#include "items/InventoryText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

using Entries = std::vector<InventoryTextEntry>;

}  // namespace

// GoogleTest finds this printer through the namespace of the argument's type, so it stands at
// global scope and the unnamed namespace is closed and reopened around it.
void PrintTo(const InventoryTextEntry& e, std::ostream* os) {
    *os << "{" << e.ItemID << " " << e.Num << " " << e.NumTag << " " << e.Shortcut << "}";
}

namespace {

TEST(InventoryText, WritesTheDocumentedForms) {
    // The second entry supplies the second value of each section: QX7, 30, -1 and -1.
    EXPECT_EQ(InventoryText::Write({{"QX3", 1, 12, 0}, {"QX7", 30, -1, -1}}), "QX3,QX7,|1,30,|12,-1,|0,-1,");
    EXPECT_EQ(InventoryText::Write({}), "|||");
    EXPECT_EQ(InventoryText::WriteEquipment({-1, 5, -1, -1}), "-1,5,-1,-1,");
    // Negative numbers below -1 are written as -1, the mark for an empty slot.
    EXPECT_EQ(InventoryText::WriteEquipment({-7, 0}), "-1,0,");
    EXPECT_EQ(InventoryText::WriteEquipment({}), "");
}

// The whole text must be one decimal number within int range; outer spaces and a single sign are
// allowed.
TEST(InventoryText, IntegerRule) {
    struct Case {
        const char* text;
        bool ok;
        // Rejected rows hold 0, which is what ReadInteger falls back to.
        int value;
    } cases[] = {
        {"12", true, 12},          {"-1", true, -1},
        {" 7 ", true, 7},          {"+5", true, 5},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},  {"99999999999999999999", false, 0},
        {"abc", false, 0},         {"", false, 0},
        {"1x", false, 0},          {"--1", false, 0},
        {"+-1", false, 0},         {"++1", false, 0},
        {"1 2", false, 0},         {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(InventoryText::ParseInteger(c.text, v), c.ok) << c.text;
        EXPECT_EQ(InventoryText::ReadInteger(c.text), c.value) << c.text;
    }
}

// Position matters, not the order of filled fields: in the row with QX4, the identifier stands
// third, so it takes the third count (3), the third tag (9) and the third shortcut, which is
// present but empty and reads as 0. A field past the end of its section gets the default instead.
TEST(InventoryText, ReadsInventoryTexts) {
    struct Case {
        const char* text;
        bool accepted;
        Entries entries;
    } cases[] = {
        {"QX3,QX7,|1,30,|12,-1,|0,-1,", true, {{"QX3", 1, 12, 0}, {"QX7", 30, -1, -1}}},
        {"|||", true, {}},
        {"", false, {}},
        {"QX1,|2,|3,", false, {}},  // three sections
        {"QX1,|abc,|3,|4,", true, {{"QX1", 0, 3, 4}}},
        // Short sections: count 0, tag -1, shortcut -1.
        {"QX1,QX2,QX3,|5,|7,|", true, {{"QX1", 5, 7, -1}, {"QX2", 0, -1, -1}, {"QX3", 0, -1, -1}}},
        {",,QX4,,|1,2,3,4,|,,9,,|,,,,", true, {{"QX4", 3, 9, 0}}},
        {"QX1|5|6|7", true, {{"QX1", 5, 6, 7}}},
        {"QX1,|5,|6,|7,|extra", true, {{"QX1", 5, 6, 7}}},
        {"|||||||||", true, {}},
        {"\x01\xff,|\n,|,|,", true, {{"\x01\xff", 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        // The stale entry shows that Read clears the list even when it refuses the text.
        Entries out{{"stale", 1, 1, 1}};
        LogCapture log;
        EXPECT_EQ(InventoryText::Read(c.text, out), c.accepted) << c.text;
        EXPECT_EQ(out, c.entries) << c.text;
    }
}

// With 1 passed, the shortcut section may be absent, and the shortcut becomes -1.
TEST(InventoryText, ThreeSectionsAreEnoughWhenAsked) {
    Entries out;
    ASSERT_TRUE(InventoryText::Read("QX1,|2,|3,", out, 1));
    EXPECT_EQ(out, (Entries{{"QX1", 2, 3, -1}}));
}

TEST(InventoryText, RoundTripsWhatItWrites) {
    Entries entries;
    // Mixes present and absent tags and shortcuts; i = 7 gives count 22, tag -1 and shortcut 1.
    for (int i = 0; i < 30; ++i) entries.push_back({"QX" + std::to_string(i), i * 3 + 1, i % 2 ? -1 : i, i % 5 - 1});
    Entries back;
    ASSERT_TRUE(InventoryText::Read(InventoryText::Write(entries), back));
    EXPECT_EQ(back, entries);
}

TEST(InventoryText, CapsLongTexts) {
    LogCapture log;
    Entries out;
    EXPECT_FALSE(InventoryText::Read(std::string(InventoryText::kMaxTextBytes + 1, ','), out));
    EXPECT_TRUE(log.Contains("Inventory text refused"));

    std::string ids, nums;
    // Three hundred entries take 1,803 bytes, within the byte limit, so here the entry cap
    // applies: the text is accepted and the list cut.
    for (int i = 0; i < 300; ++i) {
        ids += "QX1,";
        nums += "1,";
    }
    ASSERT_TRUE(InventoryText::Read(ids + "|" + nums + "||", out));
    EXPECT_EQ(out.size(), InventoryText::kMaxEntries);
    EXPECT_TRUE(log.Contains("more than 256 entries"));
}

// Unlike inventory sections, a trailing comma here yields one more field, marked invalid with
// value 0. Callers need the flags to tell a written 0 from an unreadable field.
TEST(InventoryText, ReadsEquipmentTexts) {
    struct Case {
        const char* text;
        std::vector<int> values;
        std::vector<bool> valid;
    } cases[] = {
        {"-1,5,-1,-1,", {-1, 5, -1, -1, 0}, {true, true, true, true, false}},
        {"-1,5,", {-1, 5, 0}, {true, true, false}},
        {"", {0}, {false}},
        {"x,,3", {0, 0, 3}, {false, false, true}},
    };
    for (const auto& c : cases) {
        std::vector<int> values;
        std::vector<bool> valid;
        ASSERT_TRUE(InventoryText::ReadEquipment(c.text, values, valid)) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
    std::vector<int> values;
    std::vector<bool> valid;
    ASSERT_TRUE(InventoryText::ReadEquipment(std::string(1000, ','), values, valid));
    EXPECT_EQ(values.size(), InventoryText::kMaxEntries);
}

// Line breaks and angle brackets become hex escapes, so an identifier cannot split a log line;
// past 64 characters the rest is replaced by dots.
TEST(InventoryText, LogTextIsEscapedAndCapped) {
    EXPECT_EQ(InventoryText::ForLog("QX1"), "QX1");
    EXPECT_EQ(InventoryText::ForLog("a\nb<color>"), "a\\x0ab\\x3ccolor\\x3e");
    EXPECT_EQ(InventoryText::ForLog(std::string(100, 'a')), std::string(64, 'a') + "...");
}

}  // namespace
