/*
 * Checks which folder SaveDirectory::Resolve picks from a flag, KORVO_SAVE_DIR, XDG_DATA_HOME and
 * HOME, in that order of preference, and that the folder exists afterwards. The fixture clears the
 * three variables and makes a new temporary root before each test, so the machine's own settings
 * cannot change a result. Teardown puts the variables back and deletes the root.
 */
#include "platform/store/SaveDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kVariables[] = {"KORVO_SAVE_DIR", "XDG_DATA_HOME", "HOME"};

class SaveDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X's, so it needs a writable string rather
        // than a literal.
        std::string pattern = (fs::temp_directory_path() / "korvo-savedir-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // nullopt keeps "was not set" apart from "was set to empty", so TearDown can restore
            // either state.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        // Entry i belongs to kVariables[i]. Looping over saved_ leaves the environment alone if
        // SetUp stopped before saving anything.
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        fs::remove_all(root_);
    }

    fs::path root_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SaveDirectoryTest, PicksTheFirstSourceThatIsSetAndCreatesIt) {
    struct Case {
        const char* flag;
        const char* saveDir;
        const char* xdg;
        const char* home;
        const char* expected;  // relative to the temporary root
    };
    const Case cases[] = {
        {"cli", "env", "xdg", "home", "cli"},
        {"", "env", "xdg", "home", "env"},
        {"", "", "xdg", "home", "xdg/korvo"},
        {"", nullptr, nullptr, "home", "home/.local/share/korvo"},
        {"", nullptr, "", "home", "home/.local/share/korvo"},
        {"cli/nested/", nullptr, nullptr, "home", "cli/nested"},
    };
    for (const Case& c : cases) {
        // A null value unsets the variable, "" sets it to empty, and other values become paths
        // under the root.
        auto set = [&](const char* name, const char* value) {
            if (value == nullptr)
                unsetenv(name);
            else
                setenv(name, *value ? (root_ / value).c_str() : "", 1);
        };
        set("KORVO_SAVE_DIR", c.saveDir);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        const std::string flag = *c.flag ? (root_ / c.flag).string() : "";
        const std::string dir = SaveDirectory::Resolve(flag);
        EXPECT_EQ(dir, (root_ / c.expected).string()) << "flag '" << c.flag << "'";
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
}

TEST_F(SaveDirectoryTest, RelativePathsAreHandled) {
    setenv("HOME", root_.c_str(), 1);
    // A relative XDG_DATA_HOME is invalid and skipped.
    setenv("XDG_DATA_HOME", "relative/xdg", 1);
    EXPECT_EQ(SaveDirectory::Resolve(""), (root_ / ".local/share/korvo").string());

    // A relative flag is made absolute, so a later change of folder cannot move the saves.
    const fs::path before = fs::current_path();
    fs::current_path(root_);
    const std::string dir = SaveDirectory::Resolve("./saves/../saves");
    fs::current_path(before);
    // The working directory comes back with symbolic links resolved, so the root must be made
    // canonical before comparing.
    EXPECT_EQ(dir, (fs::canonical(root_) / "saves").string());
    EXPECT_TRUE(fs::is_directory(dir));
}

}  // namespace
