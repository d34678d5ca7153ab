/*
 * Keeps typed preferences as rows of one SQLite table, in a file or, while no file is open, in
 * memory. One process-wide store holds the connection and its prepared statements. Setters check
 * the key, bind it with a type tag and commit the row at once; getters look the row up and fall
 * back to the caller's default unless it holds a usable value of the wanted type. A non-empty path
 * marks the store as file-backed, and closing, saving and reporting go by it. Opening a damaged
 * file moves it aside and starts a fresh one.
 */
#include "platform/store/Prefs.h"

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "platform/log/Log.h"

namespace fs = std::filesystem;

namespace {

// The stored type of a record; a getter only answers records of its own type.
enum class ValueType : int { String = 1, Int = 2, Float = 3 };

// Highest user_version this code accepts. The create script in PrepareSchema writes the same
// number as a literal, so the two have to change together.
constexpr int kSchemaVersion = 1;
// How long a statement on the file store waits for another connection's lock before it fails with
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 2000;

// Keys in log lines are cut short: they may be long or hold anything.
std::string Quote(std::string_view key) {
    // Counted in bytes: an 80-byte key is shown whole, a 100-byte key as its first 80 bytes and
    // "...".
    constexpr std::size_t kShown = 80;
    std::string out = "'";
    out.append(key.substr(0, kShown));
    if (key.size() > kShown) out += "...";
    out += "'";
    return out;
}

// Owns one prepared statement and finalizes it when destroyed. Copying is off because two owners
// would finalize the same handle twice.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { Finalize(); }

    bool Prepare(sqlite3* db, const char* sql) {
        // Releases an earlier statement first, so preparing again on the same object does not leak
        // it.
        Finalize();
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) == SQLITE_OK;
    }
    void Finalize() {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a held statement when a call is done with it, whatever path it leaves by.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
    ~StatementUse() {
        // Reset ends the read or write the statement had open; a lookup left on its row would keep
        // a read transaction alive and hold up the checkpoint in Save. Clearing the bindings drops
        // pointers into the caller's key and value, which were bound without a copy.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* s_;
};

// Damaged makes Prefs::Open move the file aside and try again; Failed leaves the file where it is
// and falls back to memory.
enum class OpenResult { Ok, Damaged, Failed };

struct Store {
    sqlite3* db = nullptr;
    std::string path;  // empty for the in-memory store
    Statement set, get, has, erase, eraseAll;

    bool Active() const { return db != nullptr; }

    // Can be called in any state, also twice or after a half-finished open. The statements are
    // finalized before the connection, because sqlite3_close_v2 keeps a connection alive for as
    // long as statements on it remain.
    void CloseQuietly() {
        set.Finalize();
        get.Finalize();
        has.Finalize();
        erase.Finalize();
        eraseAll.Finalize();
        if (db) sqlite3_close_v2(db);  // the last connection to close folds the WAL in
        db = nullptr;
        path.clear();
    }
    ~Store() { CloseQuietly(); }
};

// Built on first use and closed by its destructor at program exit.
Store& S() {
    static Store store;
    return store;
}

// SQLite leaves the handle null only when it could not allocate the connection, hence the fixed
// text. Read the message before closing, since it belongs to the connection.
std::string DbError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

bool IsDamageCode(int code) {
    // Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs a statement that returns at most one text row (PRAGMAs); `row` receives it.
int RunForText(sqlite3* db, const char* sql, std::string* row) {
    Statement st;
    if (!st.Prepare(db, sql)) return sqlite3_errcode(db);
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        if (row) {
            const unsigned char* text = sqlite3_column_text(st.get(), 0);
            *row = text ? reinterpret_cast<const char*>(text) : "";
        }
        return SQLITE_OK;
    }
    // A statement that finishes without a row counts as success and leaves `row` as it was.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Unlike RunForText, a statement without a row is not a success here: SQLITE_DONE is returned and
// `out` stays unchanged.
int RunForInt(sqlite3* db, const char* sql, int& out) {
    Statement st;
    if (!st.Prepare(db, sql)) return sqlite3_errcode(db);
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        out = sqlite3_column_int(st.get(), 0);
        return SQLITE_OK;
    }
    return rc;
}

// Creates the table when new, checks the version, prepares the held statements.
OpenResult PrepareSchema(Store& store, std::string& error) {
    sqlite3* db = store.db;
    int version = 0;
    if (int rc = RunForInt(db, "PRAGMA user_version", version); rc != SQLITE_OK) {
        error = DbError(db);
        return IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed;
    }
    // Failed rather than Damaged, so a file with a higher schema number is left untouched instead
    // of being moved aside.
    if (version > kSchemaVersion) {
        error = "it was written by a newer version (schema " + std::to_string(version) + ")";
        return OpenResult::Failed;
    }
    // A new database reports version 0. The `value` column has no declared type, so SQLite keeps
    // each value in the storage class it was bound with, which the getters check. The CHECK list
    // repeats the numbers of ValueType; they are stored in files, so existing ones must keep their
    // meaning.
    if (version == 0) {
        // One transaction, so a crash during creation leaves either nothing or all of it.
        const char* create =
            "BEGIN IMMEDIATE;"
            "CREATE TABLE IF NOT EXISTS prefs ("
            "  key TEXT PRIMARY KEY NOT NULL,"
            "  type INTEGER NOT NULL CHECK (type IN (1, 2, 3)),"
            "  value NOT NULL"
            ") WITHOUT ROWID;"
            "PRAGMA user_version = 1;"
            "COMMIT;";
        // BEGIN IMMEDIATE takes the write lock up front, so two processes creating the same file
        // go one after the other, and IF NOT EXISTS lets the second pass.
        char* message = nullptr;
        const int rc = sqlite3_exec(db, create, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            error = message ? message : DbError(db);
            sqlite3_free(message);
            // A script that stops midway can leave its transaction open. If BEGIN itself failed
            // there is nothing to roll back, and that error is ignored.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed;
        }
    }
    const bool prepared =
        store.set.Prepare(db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)") &&
        store.get.Prepare(db, "SELECT type, value FROM prefs WHERE key = ?1") &&
        store.has.Prepare(db, "SELECT 1 FROM prefs WHERE key = ?1") &&
        store.erase.Prepare(db, "DELETE FROM prefs WHERE key = ?1") &&
        store.eraseAll.Prepare(db, "DELETE FROM prefs");
    if (!prepared) {
        // The file holds a database of another layout under our name.
        error = DbError(db);
        return OpenResult::Damaged;
    }
    return OpenResult::Ok;
}

// Opens the file, sets it up and checks it before the schema is touched. `path` must not refer to
// store.path, which the first line clears.
OpenResult OpenFile(Store& store, const std::string& path, std::string& error) {
    store.CloseQuietly();
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use the
    // store at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &store.db, flags, nullptr);
    // SQLite can hand back a handle even when opening fails, so each failure closes it. `error`
    // has to be filled before this runs, because DbError needs the open connection.
    auto fail = [&](OpenResult result) {
        store.CloseQuietly();
        return result;
    };
    if (rc != SQLITE_OK) {
        error = DbError(store.db);
        return fail(OpenResult::Failed);
    }
    sqlite3_extended_result_codes(store.db, 1);
    // Set before the journal mode, since switching to WAL may itself have to wait for a lock.
    sqlite3_busy_timeout(store.db, kBusyTimeoutMs);

    std::string mode;
    rc = RunForText(store.db, "PRAGMA journal_mode = WAL", &mode);
    if (rc != SQLITE_OK) {
        error = DbError(store.db);
        return fail(IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed);
    }
    // SQLite reports a refused switch by returning the mode still in force, not by an error code,
    // so the text has to be compared.
    if (mode != "wal") {
        error = "the write-ahead log could not be enabled (journal mode '" + mode + "')";
        return fail(OpenResult::Failed);
    }
    // Durability: WAL with synchronous=FULL syncs the log on every commit, so a write that
    // returned survives a power cut as well as a killed process (NORMAL would only survive the
    // latter). That costs one fsync per write, which preferences can afford: they are written
    // on user actions and checkpoints, not every frame.
    if (RunForText(store.db, "PRAGMA synchronous = FULL", nullptr) != SQLITE_OK) {
        error = DbError(store.db);
        return fail(OpenResult::Failed);
    }
    std::string check;
    rc = RunForText(store.db, "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK || check != "ok") {
        error = rc != SQLITE_OK ? DbError(store.db) : "integrity check failed: " + check;
        // A check that ran but answered something other than "ok" is damage; a check that could
        // not run is damage only if its code says so.
        return fail(rc == SQLITE_OK || IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed);
    }
    const OpenResult schema = PrepareSchema(store, error);
    if (schema != OpenResult::Ok) return fail(schema);
    // Set last, so a non-empty path means that every step above succeeded.
    store.path = path;
    return OpenResult::Ok;
}

// Starts an empty store, dropping whatever the previous one held in memory. The path stays empty,
// and the journal and sync settings of OpenFile are left out, as a memory database has no log
// file.
bool OpenMemory(Store& store) {
    store.CloseQuietly();
    if (sqlite3_open_v2(":memory:", &store.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Log::Error("Prefs: could not create the in-memory store: " + DbError(store.db));
        store.CloseQuietly();
        return false;
    }
    std::string error;
    if (PrepareSchema(store, error) != OpenResult::Ok) {
        Log::Error("Prefs: could not create the in-memory store: " + error);
        store.CloseQuietly();
        return false;
    }
    return true;
}

// Keeps a damaged store file (and its log) under a new name so nothing is thrown away.
bool MoveAside(const std::string& path, std::string& movedTo) {
    std::error_code ec;
    // Takes the first free number: with ".damaged-1" present, the file becomes ".damaged-2". After
    // 999 taken names it gives up.
    for (int n = 1; n < 1000; ++n) {
        const std::string target = path + ".damaged-" + std::to_string(n);
        if (fs::exists(target, ec)) continue;
        fs::rename(path, target, ec);
        if (ec) return false;
        // The log gets the matching name, so SQLite finds it when the kept copy is opened and it
        // cannot be mistaken for the new store's log.
        if (fs::exists(path + "-wal", ec)) fs::rename(path + "-wal", target + "-wal", ec);
        fs::remove(path + "-shm", ec);  // derived from the log; rebuilt on open
        movedTo = target;
        return true;
    }
    return false;
}

// The store every call uses; an in-memory one when none was opened.
Store* Active() {
    Store& store = S();
    if (store.Active()) return &store;
    // Warns once per process, even if the store is closed and a second in-memory one is started
    // later.
    static bool warned = false;
    if (!warned) {
        warned = true;
        Log::Warning("Prefs: no store file open; preferences are kept in memory");
    }
    // Null only when the in-memory store cannot be created either; the next call then tries again.
    return OpenMemory(store) ? &store : nullptr;
}

bool CheckKey(std::string_view key) {
    if (key.size() > Prefs::kMaxKeyBytes) {
        Log::Error("Prefs: key " + Quote(key) + " is " + std::to_string(key.size()) +
                   " bytes long; the limit is " + std::to_string(Prefs::kMaxKeyBytes));
        return false;
    }
    // SQLite leaves the result of comparing text with embedded NULs undefined, so such a key could
    // not be looked up reliably. An empty key is allowed.
    if (key.find('\0') != std::string_view::npos) {
        Log::Error("Prefs: key " + Quote(key) + " holds a NUL byte");
        return false;
    }
    return true;
}

void BindKey(sqlite3_stmt* st, std::string_view key) {
    // A null pointer would bind SQL NULL, which equals no key, so an empty view without data is
    // bound as "". SQLITE_STATIC makes no copy: the key must stay alive until StatementUse clears
    // the bindings. The cast relies on CheckKey having bounded the size.
    sqlite3_bind_text(st, 1, key.data() ? key.data() : "", static_cast<int>(key.size()), SQLITE_STATIC);
}

// Runs a write statement to its end; each one commits on its own.
bool Commit(Store& store, sqlite3_stmt* st, const char* what, std::string_view key) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return true;
    Log::Error(std::string("Prefs: could not ") + what + (key.empty() ? "" : " " + Quote(key)) + ": " +
               DbError(store.db));
    return false;
}

// `bindValue` has to fill parameter 3. The row is replaced whole, type included: SetInt on a key
// that held a string makes GetString return its default from then on.
template <typename Bind>
bool Write(std::string_view key, ValueType type, Bind bindValue) {
    if (!CheckKey(key)) return false;
    Store* store = Active();
    if (!store) return false;
    sqlite3_stmt* st = store->set.get();
    StatementUse use(st);
    BindKey(st, key);
    sqlite3_bind_int(st, 2, static_cast<int>(type));
    bindValue(st);
    return Commit(*store, st, "write", key);
}

// Steps the lookup for `key`; `read` sees the row when it exists with the wanted type.
template <typename Read>
void Lookup(std::string_view key, ValueType wanted, Read read) {
    if (!CheckKey(key)) return;
    Store* store = Active();
    if (!store) return;
    sqlite3_stmt* st = store->get.get();
    StatementUse use(st);
    BindKey(st, key);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        // `read` runs before the statement is reset, so it must copy what it needs from the row. A
        // record of another type is skipped without a log line, as is a missing one.
        if (sqlite3_column_int(st, 0) == static_cast<int>(wanted)) read(st);
    } else if (rc != SQLITE_DONE) {
        Log::ErrorOnce("prefs-read", "Prefs: could not read " + Quote(key) + ": " + DbError(store->db));
    }
}

void ReportBadRecord(std::string_view key, const char* problem) {
    // The id holds the first 80 bytes of the key, so longer keys that agree in those bytes share
    // one id.
    Log::ErrorOnce("prefs-bad:" + std::string(key.substr(0, 80)),
                   "Prefs: record " + Quote(key) + " " + problem + "; using the default");
}

}  // namespace

// Returns true only when the file store is in use; on false, calls still work, but on the
// in-memory store.
bool Prefs::Open(const std::string& directory) {
    Store& store = S();
    std::error_code ec;
    const std::string path = (fs::path(directory) / kFileName).string();
    if (!store.path.empty()) {
        std::error_code ecOpen, ecNew;
        // Compares resolved paths, so another spelling of the directory, such as "save" and
        // "./save", keeps the open store. If either path cannot be resolved, the store is closed
        // and opened again.
        const fs::path open = fs::weakly_canonical(store.path, ecOpen);
        if (!ecOpen && open == fs::weakly_canonical(path, ecNew) && !ecNew) return true;
        Close();
    }
    fs::create_directories(directory, ec);
    if (ec) {
        Log::Error("Prefs: cannot create the save directory '" + directory + "': " + ec.message() +
                   "; preferences are kept in memory");
        OpenMemory(store);
        return false;
    }
    std::string error;
    OpenResult result = OpenFile(store, path, error);
    if (result == OpenResult::Damaged) {
        std::string movedTo;
        if (MoveAside(path, movedTo)) {
            Log::Error("Prefs: '" + path + "' is damaged (" + error + "); kept it as '" + movedTo +
                       "' and started a new store");
            // Tried once more only; a second failure of any kind ends in the in-memory store.
            result = OpenFile(store, path, error);
        } else {
            result = OpenResult::Failed;
            error += "; it could not be moved aside";
        }
    }
    if (result != OpenResult::Ok) {
        Log::Error("Prefs: cannot open '" + path + "': " + error + "; preferences are kept in memory");
        OpenMemory(store);
        return false;
    }
    Log::Info("Prefs: opened '" + path + "'");
    return true;
}

void Prefs::Close() {
    Store& store = S();
    // Folds the log while the connection is still open, so a failure gets logged. A later call to
    // a getter or setter starts an empty in-memory store.
    if (!store.path.empty()) Save();
    store.CloseQuietly();
}

bool Prefs::IsOpen() { return !S().path.empty(); }

// Empty while preferences are kept in memory.
std::string Prefs::FilePath() { return S().path; }

bool Prefs::SetString(std::string_view key, std::string_view value) {
    // Checked before the size is narrowed to int for SQLite below.
    if (value.size() > kMaxValueBytes) {
        Log::Error("Prefs: value for " + Quote(key) + " is " + std::to_string(value.size()) +
                   " bytes long; the limit is " + std::to_string(kMaxValueBytes));
        return false;
    }
    // Stored as a blob so the bytes come back exactly as given.
    return Write(key, ValueType::String, [&](sqlite3_stmt* st) {
        // An empty view may have a null data pointer, which would bind SQL NULL and break the
        // column's NOT NULL rule; a zero-length blob keeps "" as a real value.
        if (value.empty())
            sqlite3_bind_zeroblob(st, 3, 0);
        else
            sqlite3_bind_blob(st, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    });
}

bool Prefs::SetInt(std::string_view key, std::int32_t value) {
    return Write(key, ValueType::Int, [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 3, value); });
}

bool Prefs::SetFloat(std::string_view key, float value) {
    if (std::isnan(value)) {  // SQLite would store NaN as NULL
        Log::Error("Prefs: refusing NaN for " + Quote(key));
        return false;
    }
    // Each float fits a double exactly, so GetFloat's cast back returns the same value. Infinities
    // are accepted.
    return Write(key, ValueType::Float,
                 [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 3, static_cast<double>(value)); });
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string result(defaultValue);
    Lookup(key, ValueType::String, [&](sqlite3_stmt* st) {
        const int storage = sqlite3_column_type(st, 1);
        if (storage != SQLITE_BLOB && storage != SQLITE_TEXT) {
            ReportBadRecord(key, "is marked as text but holds no text");
            return;
        }
        // The pointer is fetched before the size, because reading as text may convert the value
        // and change its byte count.
        const void* bytes = storage == SQLITE_BLOB ? sqlite3_column_blob(st, 1)
                                                   : static_cast<const void*>(sqlite3_column_text(st, 1));
        const int size = sqlite3_column_bytes(st, 1);
        // SQLite returns a null pointer for a zero-length blob, so a stored empty string yields ""
        // and not the default.
        result.assign(bytes ? static_cast<const char*>(bytes) : "", bytes ? static_cast<std::size_t>(size) : 0);
    });
    return result;
}

std::int32_t Prefs::GetInt(std::string_view key, std::int32_t defaultValue) {
    std::int32_t result = defaultValue;
    Lookup(key, ValueType::Int, [&](sqlite3_stmt* st) {
        // Read as 64 bits so that the range check can work: sqlite3_column_int would cut
        // 4294967297 down to 1.
        const sqlite3_int64 v = sqlite3_column_int64(st, 1);
        if (sqlite3_column_type(st, 1) != SQLITE_INTEGER || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
            ReportBadRecord(key, "is marked as an integer but holds no 32-bit integer");
            return;
        }
        result = static_cast<std::int32_t>(v);
    });
    return result;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    float result = defaultValue;
    Lookup(key, ValueType::Float, [&](sqlite3_stmt* st) {
        const int storage = sqlite3_column_type(st, 1);
        // Whole numbers are accepted too: a stored integer 3 reads as 3.0.
        if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER) {
            ReportBadRecord(key, "is marked as a float but holds no number");
            return;
        }
        result = static_cast<float>(sqlite3_column_double(st, 1));
    });
    return result;
}

// Ignores the type, so it can be true for a key whose GetInt returns the default. A failed lookup
// counts as absent.
bool Prefs::HasKey(std::string_view key) {
    if (!CheckKey(key)) return false;
    Store* store = Active();
    if (!store) return false;
    sqlite3_stmt* st = store->has.get();
    StatementUse use(st);
    BindKey(st, key);
    return sqlite3_step(st) == SQLITE_ROW;
}

// True also when the key did not exist, since deleting no rows still completes.
bool Prefs::DeleteKey(std::string_view key) {
    if (!CheckKey(key)) return false;
    Store* store = Active();
    if (!store) return false;
    sqlite3_stmt* st = store->erase.get();
    StatementUse use(st);
    BindKey(st, key);
    return Commit(*store, st, "delete", key);
}

bool Prefs::DeleteAll() {
    Store* store = Active();
    if (!store) return false;
    sqlite3_stmt* st = store->eraseAll.get();
    StatementUse use(st);
    return Commit(*store, st, "delete all records", {});
}

// Each write is already synced to the log when it returns, so this only copies the log into the
// main file and cuts it to zero length. False means the fold failed, not that records were lost.
bool Prefs::Save() {
    Store& store = S();
    if (store.path.empty()) return true;  // nothing on disk to fold
    int logFrames = 0, checkpointed = 0;
    const int rc = sqlite3_wal_checkpoint_v2(store.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames,
                                             &checkpointed);
    if (rc != SQLITE_OK) {
        // Busy means another connection is reading; the records are safe in the log anyway.
        Log::Error("Prefs: could not fold the log into '" + store.path + "': " + DbError(store.db));
        return false;
    }
    return true;
}
