#pragma once
// The device's key/value preference store: text, integer and float values under text keys,
// kept in "prefs.sqlite3" inside the save directory.
//
// Every setter is one committed transaction: once it returns true the record survives a
// crash or a kill of the process, and a write cut short leaves the previous value intact.
// Each key remembers the type it was stored with; a getter of another type (or a missing
// key) returns its default.
//
// Until Open succeeds (or after Close) the store lives in memory, so a game without a
// writable save directory still runs; it just forgets on exit. Records kept in memory are
// not carried into a file opened later.
// Main thread only, like Log.

#include <cstdint>
#include <string>
#include <string_view>

class Prefs {
public:
    static constexpr std::size_t kMaxKeyBytes = 1024;
    static constexpr std::size_t kMaxValueBytes = 16u * 1024u * 1024u;
    static constexpr const char* kFileName = "prefs.sqlite3";

    // Creates `directory` if needed and opens (or creates) its store, closing any store open
    // elsewhere. A damaged store file is moved aside (renamed "<name>.damaged-<n>") and a
    // new one started. On failure logs the reason, keeps the store in memory and returns false.
    static bool Open(const std::string& directory);
    // Checkpoints and closes the store; later calls use a fresh in-memory store.
    static void Close();
    // Whether a store file is open (false while the store lives in memory).
    static bool IsOpen();
    // Path of the open store file, empty when in memory.
    static std::string FilePath();

    // Setters return whether the record was committed; refused input (a key longer than
    // kMaxKeyBytes or holding a NUL, a value longer than kMaxValueBytes, a NaN) is logged.
    static bool SetString(std::string_view key, std::string_view value);
    static bool SetInt(std::string_view key, std::int32_t value);
    static bool SetFloat(std::string_view key, float value);

    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);

    static bool HasKey(std::string_view key);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();

    // Folds the write-ahead log into the store file (called on exit; writes are already
    // durable without it). Returns false with a logged error when that fails.
    static bool Save();
};
