/*
 * Checks how language tables are parsed, how the system language selects one, and what a lookup
 * returns when the table or the key is missing. Most tests write small resource files, load one
 * through a lookup or an explicit call, and then compare the entries and the captured warnings.
 * The data folder and the language override are shared by the whole process, so the fixture puts
 * them back after each test. The last test reads the shipped tables straight from disk instead.
 */
#include <fstream>
#include <set>

#include "CoreFixture.h"
#include "core/Languages.h"
#include "platform/assets/SystemLanguage.h"
#include "support/LogCapture.h"

namespace {

// A data folder of its own with language resources written by each test.
class LocalizationFiles : public CoreFixture {
protected:
    // The base set-up has to run first, because it chooses the save folder in which the data
    // folder is created.
    void SetUp() override {
        CoreFixture::SetUp();
        previousData = Assets::DataDirectory();
        data = saveDir / "data";
        std::filesystem::create_directories(data / "Localization");
        Assets::SetDataDirectory(data.string());
    }
    void TearDown() override {
        // The old folder is restored before the base tear-down deletes the temporary one, so the
        // asset code is not left pointing at a removed directory.
        Assets::SetDataDirectory(previousData);
        SystemLanguage::ClearOverride();
        CoreFixture::TearDown();
    }
    void Write(const std::string& language, const std::string& text) {
        // Binary mode keeps the bytes as given, so a carriage return or a missing last line feed
        // reaches the parser. The temporary stream closes at the end of the statement, so the file
        // is complete before any lookup.
        std::ofstream(data / "Localization" / language, std::ios::binary) << text;
    }
    std::filesystem::path data;
    std::string previousData;
};

// A line is split at its first space-equals-space, which is why the value of a may itself contain
// the separator and why bare=joined is no entry at all.
TEST_F(LocalizationFiles, LineRules) {
    Write("DefaultLanguage",
          "GameStart = Game starts!\n"
          "a = b = c\n"
          "two = First line.\\nSecond line.\n"
          "bare=joined\n"
          "\n"
          "just a comment\n"
          " padded  = spaced \n"
          "dup = first\n"
          "dup = second\n"
          "windows = ends in CR\r\n"
          "last = no newline");
    SystemLanguage::SetOverride("English");
    LogCapture log;
    EXPECT_EQ(Localization::Get("GameStart"), "Game starts!");
    EXPECT_EQ(Localization::Get("a"), "b = c");
    // The resource holds a backslash followed by the letter n, and loading turns that pair into a
    // real line break.
    EXPECT_EQ(Localization::Get("two"), "First line.\nSecond line.");
    EXPECT_EQ(Localization::Get(" padded "), "spaced ") << "nothing is trimmed: the key keeps one space of two";
    EXPECT_EQ(Localization::Get("dup"), "first");
    EXPECT_EQ(log.Count(LogKind::Warning, "[Localization] Identical keys (dup) found while loading localization"), 1);
    EXPECT_EQ(Localization::Get("windows"), "ends in CR\r");
    EXPECT_EQ(Localization::Get("last"), "no newline");
    EXPECT_EQ(Localization::Get("bare"), "bare");
    EXPECT_EQ(log.Count(LogKind::Warning, "[Localization] Could not find the key bare"), 1);
    // Eleven lines give seven entries: the joined line, the blank one, the comment and the second
    // dup are left out.
    EXPECT_EQ(Localization::Entries().size(), 7u);
}

struct LanguageCase {
    const char* system;
    const char* expected;
};

class LanguageChoice : public LocalizationFiles, public ::testing::WithParamInterface<LanguageCase> {};

// The three Chinese names lead to the simplified table, while French and English both lead to the
// default one.
TEST_P(LanguageChoice, ChineseVariantsGetTheSimplifiedTable) {
    Write("DefaultLanguage", "hello = Hello\n");
    Write("ChineseSimplified", "hello = 你好\n");
    SystemLanguage::SetOverride(GetParam().system);
    LogCapture log;
    Languages::Init();
    EXPECT_EQ(Localization::language(), GetParam().expected);
    EXPECT_EQ(log.Count(LogKind::Log, "[Languages] Init called."), 1);
    EXPECT_EQ(log.Count(LogKind::Log, std::string("[Languages] Language set to: ") + GetParam().expected), 1);
    // The text stops before the language name, so only the presence of the line is checked.
    EXPECT_EQ(log.Count(LogKind::Log, "[Languages] systemLanguage is: "), 1);
    Languages::Init();
    EXPECT_EQ(log.Count(LogKind::Log, "[Languages] Init called."), 1) << "once per process";
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageChoice,
                         ::testing::Values(LanguageCase{"ChineseTraditional", "ChineseSimplified"},
                                           LanguageCase{"ChineseSimplified", "ChineseSimplified"},
                                           LanguageCase{"Chinese", "ChineseSimplified"},
                                           LanguageCase{"French", "DefaultLanguage"},
                                           LanguageCase{"English", "DefaultLanguage"}),
                         [](const auto& info) { return std::string(info.param.system); });

// No resource is written here. The lookup tries to load a table first, so one call gives two
// warnings: the resource was not found, and there is still no table to search.
TEST_F(LocalizationFiles, MissingResourceWarnsAndEveryLookupReturnsTheKey) {
    SystemLanguage::SetOverride("German");
    LogCapture log;
    EXPECT_EQ(Localization::Get("kill"), "kill");
    EXPECT_EQ(log.Count(LogKind::Warning, "[Localization] Localization not found: Localization/DefaultLanguage"), 1);
    EXPECT_EQ(log.Count(LogKind::Warning, "[Localization] Localization hasn't been loaded yet."), 1);
    EXPECT_FALSE(Localization::localizationLoaded);
}

TEST_F(LocalizationFiles, LanguageNamesCannotReachOutsideTheFolder) {
    Write("DefaultLanguage", "k = v\n");
    // This file lies one level above the language folder, where a name such as ../secret would
    // lead if it were simply joined to the path.
    std::ofstream(data / "secret") << "k = leaked\n";
    for (const char* name : {"../secret", "..", "Default Language", "a/b", ""}) {
        LogCapture log;
        Localization::SetLanguage(name);
        EXPECT_FALSE(Localization::localizationLoaded) << name;
        EXPECT_EQ(log.Count(LogKind::Warning, "[Localization] Localization not found: Localization/"), 1) << name;
    }
}

// With no table loaded yet, the first Set loads Example. Setting second replaces its value in
// place at index 1, and third is appended, giving 2 + 1 = 3 entries.
TEST_F(LocalizationFiles, SetBeforeAnyLookupLoadsTheExampleTableAndKeepsOrder) {
    Write("Example", "first = 1\nsecond = 2\n");
    Localization::Set("second", "two");
    Localization::Set("third", "3");
    ASSERT_EQ(Localization::Entries().size(), 3u);
    EXPECT_EQ(Localization::Entries()[1], (std::pair<std::string, std::string>{"second", "two"}));
    EXPECT_EQ(Localization::Entries()[2].first, "third");
    EXPECT_EQ(Localization::language(), "Example");
}

// The shipped resources: both languages carry the same keys, every key the code asks for,
// and no key twice.
TEST(LocalizationData, BothLanguagesCarryTheSameKeys) {
    // Collects keys in file order and keeps repeats, so comparing two lists also compares their
    // order, and a duplicate can still be noticed.
    auto keysOf = [](const std::string& language) {
        std::ifstream in(std::string(KORVO_DATA_DIR) + "/Localization/" + language, std::ios::binary);
        std::vector<std::string> keys;
        std::string line;
        while (std::getline(in, line)) {
            EXPECT_TRUE(line.empty() || line.back() != '\r') << language << " uses line feeds only";
            const size_t sep = line.find(" = ");
            if (sep != std::string::npos) keys.push_back(line.substr(0, sep));
        }
        return keys;
    };
    const auto english = keysOf("DefaultLanguage");
    const auto chinese = keysOf("ChineseSimplified");
    EXPECT_EQ(english, chinese);
    // A set drops repeats, so equal sizes mean none existed. Checking one language is enough when
    // the lists above are equal.
    EXPECT_EQ(std::set<std::string>(english.begin(), english.end()).size(), english.size()) << "no duplicate keys";
    for (const char* key : {"kill", "enemy", "infinite", "survive", "S", "GameStart", "Smog and",
                            "Seconds later it starts to spread", "GetUp", "Enter", "ExitGame", "FilePath"})
        EXPECT_NE(std::find(english.begin(), english.end(), key), english.end()) << key;
}

}  // namespace
