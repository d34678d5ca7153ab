/*
 * Exercises Prefs against a real SQLite file: exact round trips, type checks, limits, reopening,
 * and recovery from unusable or damaged stores. Prefs is used through static calls and holds one
 * current store, so the fixture opens a fresh one in a temporary folder for each test and closes
 * it before deleting the folder. The Sql helper goes around Prefs with its own connection, to
 * inspect what is really in the file or to alter it.
 */
#include "platform/store/Prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvo-prefs-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = (root_ / "save").string();
        ASSERT_TRUE(Prefs::Open(dir_));
    }
    void TearDown() override {
        Prefs::Close();
        fs::remove_all(root_);
    }

    // Runs a statement on the store file through a second connection.
    std::string Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((fs::path(dir_) / Prefs::kFileName).c_str(), &db), SQLITE_OK);
        std::string result;
        char* error = nullptr;
        // The callback appends the first column of each row with no separator, so the tests use
        // statements that yield a single value.
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
                // A non-zero return would make sqlite3_exec abort the statement.
                return 0;
            },
            &result, &error);
        EXPECT_EQ(error, nullptr) << error;
        sqlite3_free(error);
        sqlite3_close(db);
        return result;
    }

    fs::path root_;
    std::string dir_;
};

TEST_F(PrefsTest, EachTypeRoundTripsExactly) {
    // Holds each byte from 1 to 255, which is not valid UTF-8 as a whole. The zero byte has its
    // own case below, built with an explicit length of 8 because the literal would otherwise end
    // at "with".
    const std::string binaryish = [] {
        std::string s;
        for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
        return s;
    }();
    const std::string strings[] = {"",
                                   "plain",
                                   "a|b|c",
                                   "it's",
                                   "'); DROP TABLE prefs; --",
                                   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xAE",
                                   std::string("with\0nul", 8),
                                   binaryish,
                                   std::string(3 * 1024 * 1024, 'x')};
    int n = 0;
    for (const std::string& value : strings) {
        const std::string key = "s" + std::to_string(n++);
        ASSERT_TRUE(Prefs::SetString(key, value));
        EXPECT_EQ(Prefs::GetString(key, "default"), value) << key;
    }
    for (std::int32_t value : {0, -1, 42, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()}) {
        // The default of 7 used below is not among the values, so a getter that fell back to it
        // would be noticed.
        ASSERT_TRUE(Prefs::SetInt("int", value));
        EXPECT_EQ(Prefs::GetInt("int", 7), value);
    }
    for (float value : {0.1f, -0.0f, 1e-40f /* subnormal */, std::numeric_limits<float>::max(),
                        -std::numeric_limits<float>::infinity(), 3.0f}) {
        ASSERT_TRUE(Prefs::SetFloat("float", value));
        // Compares bits because -0.0f == 0.0f is true, which would hide a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(Prefs::GetFloat("float", 7.0f)), std::bit_cast<std::uint32_t>(value))
            << value;
    }
}

TEST_F(PrefsTest, GetterOfAnotherTypeReturnsItsDefault) {
    Prefs::SetInt("i", 5);
    Prefs::SetFloat("f", 3.0f);  // an integral float must stay a float
    Prefs::SetString("s", "12");
    EXPECT_EQ(Prefs::GetString("i", "d"), "d");
    EXPECT_EQ(Prefs::GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(Prefs::GetInt("f", -1), -1);
    // The text "12" would parse as a number, but the stored type decides and no conversion takes
    // place.
    EXPECT_EQ(Prefs::GetInt("s", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("s", -1.0f), -1.0f);
    EXPECT_EQ(Prefs::GetInt("missing"), 0);
    EXPECT_EQ(Prefs::GetString("missing"), "");

    // Writing another type replaces the record and its type.
    Prefs::SetString("i", "now text");
    EXPECT_EQ(Prefs::GetInt("i", -1), -1);
    EXPECT_EQ(Prefs::GetString("i"), "now text");
}

TEST_F(PrefsTest, HasKeyDeleteKeyAndDeleteAll) {
    EXPECT_FALSE(Prefs::HasKey("a"));
    Prefs::SetInt("a", 1);
    Prefs::SetString("b", "2");
    Prefs::SetString("", "empty key");
    EXPECT_TRUE(Prefs::HasKey("a"));
    EXPECT_TRUE(Prefs::HasKey(""));
    EXPECT_TRUE(Prefs::DeleteKey("a"));
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_TRUE(Prefs::DeleteKey("a"));  // deleting a missing key is no error
    EXPECT_TRUE(Prefs::HasKey("b"));
    EXPECT_TRUE(Prefs::DeleteAll());
    EXPECT_FALSE(Prefs::HasKey("b"));
    EXPECT_FALSE(Prefs::HasKey(""));
}

TEST_F(PrefsTest, RecordsPersistAcrossReopenAndDirectoriesStaySeparate) {
    Prefs::SetString("name", "Ada");
    Prefs::SetInt("level", 12);
    Prefs::SetFloat("volume", 0.75f);
    Prefs::Close();
    EXPECT_FALSE(Prefs::IsOpen());

    ASSERT_TRUE(Prefs::Open(dir_));
    EXPECT_EQ(Prefs::GetString("name"), "Ada");
    EXPECT_EQ(Prefs::GetInt("level"), 12);
    EXPECT_EQ(Prefs::GetFloat("volume"), 0.75f);

    const std::string other = (root_ / "other").string();
    // Opens another directory without a Close in between, so Open itself has to switch stores.
    // Using the same key in both shows that neither sees the other's records.
    ASSERT_TRUE(Prefs::Open(other));
    EXPECT_EQ(Prefs::FilePath(), (fs::path(other) / Prefs::kFileName).string());
    EXPECT_FALSE(Prefs::HasKey("name"));
    Prefs::SetString("name", "Grace");

    ASSERT_TRUE(Prefs::Open(dir_));
    EXPECT_EQ(Prefs::GetString("name"), "Ada");
    ASSERT_TRUE(Prefs::Open(other));
    EXPECT_EQ(Prefs::GetString("name"), "Grace");
}

TEST_F(PrefsTest, StoreUsesWriteAheadLogAndSaveFoldsIt) {
    Prefs::SetInt("x", 1);
    // WAL mode is recorded in the database file, so this second connection sees what Prefs chose.
    EXPECT_EQ(Sql("PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(Prefs::Save());
    // Save must leave the log file present but empty: file_size throws if the file is missing, and
    // a length above 0 would mean the log was not truncated.
    EXPECT_EQ(fs::file_size(fs::path(dir_) / (std::string(Prefs::kFileName) + "-wal")), 0u);
    EXPECT_EQ(Sql("SELECT value FROM prefs WHERE key = 'x'"), "1");
}

TEST_F(PrefsTest, OddAndOversizedInputIsHandled) {
    const std::string oddKeys[] = {"a|b", "it's", "\"quoted\"", "'); DELETE FROM prefs; --", "%_*?",
                                   "\xC3\xA9t\xC3\xA9", std::string(Prefs::kMaxKeyBytes, 'k')};
    for (const std::string& key : oddKeys) {
        ASSERT_TRUE(Prefs::SetString(key, key + "!")) << key;
    }
    for (const std::string& key : oddKeys) {
        EXPECT_EQ(Prefs::GetString(key), key + "!") << key;
    }
    EXPECT_FALSE(Prefs::HasKey("%"));  // no pattern matching on keys

    LogCapture log;
    // One byte over the key limit is refused, while a key of exactly kMaxKeyBytes was accepted
    // above. The value limit is tested the same way, with the exact size accepted at the end.
    EXPECT_FALSE(Prefs::SetInt(std::string(Prefs::kMaxKeyBytes + 1, 'k'), 1));
    EXPECT_FALSE(Prefs::SetInt(std::string("a\0b", 3), 1));
    EXPECT_FALSE(Prefs::SetString("big", std::string(Prefs::kMaxValueBytes + 1, 'v')));
    EXPECT_FALSE(Prefs::SetFloat("nan", std::nanf("")));
    // Each of the four refused writes logs exactly one error.
    EXPECT_EQ(log.Count(LogKind::Error), 4);
    EXPECT_FALSE(Prefs::HasKey("big"));
    EXPECT_FALSE(Prefs::HasKey("nan"));
    EXPECT_TRUE(Prefs::SetString("big", std::string(Prefs::kMaxValueBytes, 'v')));
}

TEST_F(PrefsTest, UnusableDirectoryFallsBackToMemory) {
    Prefs::Close();
    // A regular file stands where a parent folder is needed, so the directory cannot be created
    // whatever permissions the test runs with.
    const fs::path blocker = root_ / "file";
    std::ofstream(blocker) << "not a folder";
    LogCapture log;
    EXPECT_FALSE(Prefs::Open((blocker / "save").string()));
    EXPECT_EQ(log.Count(LogKind::Error, "kept in memory"), 1);
    EXPECT_FALSE(Prefs::IsOpen());
    // Writes still succeed and can be read back although IsOpen is false, so callers need no
    // special path for a missing store.
    EXPECT_TRUE(Prefs::SetInt("still", 3));
    EXPECT_EQ(Prefs::GetInt("still"), 3);
}

TEST_F(PrefsTest, DamagedFileIsKeptAsideAndANewStoreStarted) {
    Prefs::Close();
    const fs::path file = fs::path(dir_) / Prefs::kFileName;
    // A leftover log must not be applied to the garbage written next. Removing a file that does
    // not exist is no error here.
    fs::remove(fs::path(dir_) / (std::string(Prefs::kFileName) + "-wal"));
    const std::string garbage(5000, '\x5a');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;

    LogCapture log;
    EXPECT_TRUE(Prefs::Open(dir_));
    EXPECT_EQ(log.Count(LogKind::Error, "damaged"), 1);
    EXPECT_TRUE(Prefs::SetInt("fresh", 1));
    std::ifstream kept(file.string() + ".damaged-1", std::ios::binary);
    // The file set aside must hold the original bytes unchanged, so that its contents remain
    // available after the new store has started.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
}

TEST_F(PrefsTest, TamperedRecordsGiveTheDefault) {
    Prefs::SetInt("big", 1);
    Prefs::SetInt("text", 1);
    // SQLite integers have 64 bits, so 5000000000 fits the column but exceeds the int32 maximum of
    // 2147483647. The second update puts text into a record written as an int.
    Sql("UPDATE prefs SET value = 5000000000 WHERE key = 'big';"
        "UPDATE prefs SET value = 'abc' WHERE key = 'text'; SELECT 1");
    LogCapture log;
    EXPECT_EQ(Prefs::GetInt("big", -1), -1);
    EXPECT_EQ(Prefs::GetInt("text", -1), -1);
    EXPECT_EQ(log.Count(LogKind::Error, "using the default"), 2);
}

TEST_F(PrefsTest, StoreOfANewerVersionIsLeftUntouched) {
    Prefs::SetInt("x", 1);
    Prefs::Close();
    // Runs after Close, so the raised version number is already in the file when Prefs next opens
    // it.
    Sql("PRAGMA user_version = 99; SELECT 1");
    LogCapture log;
    EXPECT_FALSE(Prefs::Open(dir_));
    EXPECT_EQ(log.Count(LogKind::Error, "newer version"), 1);
    EXPECT_FALSE(Prefs::HasKey("x"));
    Prefs::SetInt("x", 2);  // goes to memory
    // Reads the file directly: it still holds 1, so the 2 written above never reached it.
    EXPECT_EQ(Sql("SELECT value FROM prefs WHERE key = 'x'"), "1");
}

}  // namespace
