/*
 * Checks how a language name is derived from the locale variables of the environment and from an
 * explicit override. Each case sets or unsets all four variables, then asks for the name, which
 * follows the new values without any reset in between. Environment and override are both
 * process-wide, so the fixture saves the variables, clears the override and undoes both after the
 * test.
 */
#include "platform/assets/SystemLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

// The order is shared: saved_ and the arguments of Environment match this array by position.
const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

class SystemLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // The text is copied because a later setenv may invalidate the pointer from getenv. An
            // unset variable is kept as nullopt, so that it is unset again afterwards and not left
            // as an empty string.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        SystemLanguage::ClearOverride();
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        SystemLanguage::ClearOverride();
    }

    // Sets the four variables (null: unset) in the order of kVariables.
    void Environment(const char* language, const char* all, const char* messages, const char* lang) {
        // All four are written on each call, so nothing from the machine or the previous case can
        // leak in.
        const char* values[] = {language, all, messages, lang};
        for (std::size_t i = 0; i < 4; ++i) {
            if (values[i])
                setenv(kVariables[i], values[i], 1);
            else
                unsetenv(kVariables[i]);
        }
    }

    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SystemLanguageTest, EnvironmentGivesTheLanguageName) {
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // The first variable that is not empty decides, in the order LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG; an empty LC_ALL therefore lets ko_KR through. LANGUAGE is a list split by colons, and
    // its empty items are skipped, so ":pt_BR:en" gives Portuguese. For Chinese the script
    // outranks the region: zh-Hans-HK is simplified although zh_HK is traditional. A C locale
    // counts as an answer, so C.UTF-8 in LC_ALL gives English and LANG's de_DE is not consulted.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "English"},
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "French"},
        {nullptr, nullptr, nullptr, "de_DE", "German"},
        {nullptr, nullptr, nullptr, "es", "Spanish"},
        {nullptr, nullptr, nullptr, "pt-BR", "Portuguese"},
        {nullptr, nullptr, nullptr, "it_IT@euro", "Italian"},
        {nullptr, nullptr, nullptr, "RU_ru.KOI8-R", "Russian"},
        {nullptr, nullptr, nullptr, "nb_NO.UTF-8", "Norwegian"},
        {nullptr, nullptr, nullptr, "sr_RS@latin", "SerboCroatian"},
        // Which variable decides.
        {nullptr, "es_ES.UTF-8", "ja_JP.UTF-8", "fr_FR.UTF-8", "Spanish"},
        {nullptr, nullptr, "ja_JP.UTF-8", "fr_FR.UTF-8", "Japanese"},
        {nullptr, "", "ko_KR.UTF-8", "fr_FR.UTF-8", "Korean"},
        {"ru:en", "en_US.UTF-8", nullptr, "en_US.UTF-8", "Russian"},
        {":pt_BR:en", nullptr, nullptr, "en_US.UTF-8", "Portuguese"},
        {"", nullptr, nullptr, "it_IT.UTF-8", "Italian"},
        // Chinese by region and script.
        {nullptr, nullptr, nullptr, "zh_CN.UTF-8", "ChineseSimplified"},
        {nullptr, nullptr, nullptr, "zh_SG", "ChineseSimplified"},
        {"zh_Hans", nullptr, nullptr, "en_US.UTF-8", "ChineseSimplified"},
        {nullptr, nullptr, nullptr, "zh-Hans-HK", "ChineseSimplified"},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", "ChineseTraditional"},
        {nullptr, nullptr, nullptr, "zh_HK.Big5", "ChineseTraditional"},
        {nullptr, nullptr, nullptr, "zh-Hant", "ChineseTraditional"},
        {nullptr, nullptr, nullptr, "zh", "Chinese"},
        {nullptr, nullptr, nullptr, "zh.UTF-8", "Chinese"},
        // The C locale and what cannot be told.
        {nullptr, nullptr, nullptr, "C", "English"},
        {nullptr, "C.UTF-8", nullptr, "de_DE", "English"},
        {nullptr, nullptr, nullptr, "POSIX", "English"},
        {nullptr, nullptr, nullptr, "xx_YY.UTF-8", "Unknown"},
        {nullptr, nullptr, nullptr, "e", "Unknown"},
        {nullptr, nullptr, nullptr, "en1_US", "Unknown"},
        {nullptr, nullptr, nullptr, nullptr, "Unknown"},
    };
    for (const Case& c : cases) {
        Environment(c.language, c.all, c.messages, c.lang);
        // Null values are printed as "-", since a null char pointer must not be streamed.
        EXPECT_EQ(SystemLanguage::Name(), c.expected)
            << "LANGUAGE=" << (c.language ? c.language : "-") << " LC_ALL=" << (c.all ? c.all : "-")
            << " LC_MESSAGES=" << (c.messages ? c.messages : "-") << " LANG=" << (c.lang ? c.lang : "-");
        const std::string name = c.expected;
        // The prefix covers plain "Chinese" as well as the simplified and traditional names.
        EXPECT_EQ(SystemLanguage::IsChinese(), name.starts_with("Chinese")) << name;
    }
}

// An override may be a language name in any letter case or a locale code; "zh_TW" goes through the
// same mapping to ChineseTraditional.
TEST_F(SystemLanguageTest, OverrideWinsUntilCleared) {
    Environment(nullptr, nullptr, nullptr, "de_DE.UTF-8");
    SystemLanguage::SetOverride("french");
    EXPECT_EQ(SystemLanguage::Name(), "French");
    SystemLanguage::SetOverride("zh_TW");
    EXPECT_EQ(SystemLanguage::Name(), "ChineseTraditional");
    EXPECT_TRUE(SystemLanguage::IsChinese());
    SystemLanguage::SetOverride("CHINESESIMPLIFIED");
    EXPECT_EQ(SystemLanguage::Name(), "ChineseSimplified");
    {
        LogCapture log;
        // A word that is not recognised is still used as the name, exactly as given, with one
        // warning.
        SystemLanguage::SetOverride("Klingon");
        EXPECT_EQ(SystemLanguage::Name(), "Klingon");
        EXPECT_EQ(log.Count(LogKind::Warning, "Klingon"), 1);
    }
    SystemLanguage::ClearOverride();
    // The environment set at the start was only hidden by the override, so it decides again.
    EXPECT_EQ(SystemLanguage::Name(), "German");
}

}  // namespace
