// A writer killed at an arbitrary moment must leave a sound store holding every write that
// had returned.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/store/Prefs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSlots = 50;

// Write `i` of round `round`: even writes add a record of their own, odd ones overwrite one
// of kSlots shared records; the type rotates, strings vary in length up to several pages.
struct Write {
    std::string key;
    int type;  // 0 string, 1 int, 2 float
    std::string text;
    std::int32_t number;
    float real;
};

Write WriteNumber(int round, std::int32_t i) {
    Write w;
    const std::string prefix = "r" + std::to_string(round) + "|";
    w.key = i % 2 == 0 ? prefix + "rec-" + std::to_string(i) : prefix + "slot-'" + std::to_string((i / 2) % kSlots);
    w.type = (i / 2) % 3;
    w.text = "v" + std::to_string(i) + "|" + std::string(static_cast<std::size_t>(i * 37 % 9000), char('a' + i % 26));
    w.number = i * 7 - 1000000;
    w.real = static_cast<float>(i) + 0.25f;
    return w;
}

bool Perform(const Write& w) {
    switch (w.type) {
        case 0: return Prefs::SetString(w.key, w.text);
        case 1: return Prefs::SetInt(w.key, w.number);
        default: return Prefs::SetFloat(w.key, w.real);
    }
}

bool IsStored(const Write& w) {
    switch (w.type) {
        case 0: return Prefs::GetString(w.key, "<none>") == w.text;
        case 1: return Prefs::HasKey(w.key) && Prefs::GetInt(w.key, w.number + 1) == w.number;
        default: return Prefs::GetFloat(w.key, -1.0f) == w.real;
    }
}

[[noreturn]] void RunWriter(const std::string& dir, int round, int reportFd) {
    Log::SetLevel(LogLevel::Error);
    if (!Prefs::Open(dir)) _exit(3);
    for (std::int32_t i = 0; i < 10'000'000; ++i) {
        if (!Perform(WriteNumber(round, i))) _exit(2);
        if (write(reportFd, &i, sizeof i) != sizeof i) _exit(4);
    }
    _exit(0);
}

// Starts a writer, kills it after `killAfter` reported writes and returns how many writes it
// reported in all (those still in the pipe when it died included).
std::optional<std::int32_t> WriteAndKill(const std::string& dir, int round, int killAfter) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        close(fds[0]);
        RunWriter(dir, round, fds[1]);
    }
    close(fds[1]);
    std::int32_t reported = 0;
    bool killed = false, broken = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 60'000) <= 0) {  // guards against a hung writer, not a timing rule
            broken = true;
            break;
        }
        std::int32_t i = 0;
        const ssize_t n = read(fds[0], &i, sizeof i);
        if (n == 0) break;  // the writer is gone and the pipe drained
        if (n != sizeof i || i != reported) {
            broken = true;
            break;
        }
        ++reported;
        if (!killed && reported == killAfter) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    if (broken) kill(pid, SIGKILL);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (broken || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        ADD_FAILURE() << "writer ended badly: status " << status << ", " << reported << " writes reported";
        return std::nullopt;
    }
    return reported;
}

std::string IntegrityCheck(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &result, nullptr);
    }
    sqlite3_close(db);
    return result;
}

TEST(PrefsCrashTest, KilledWriterLosesNoReportedWrite) {
    std::string pattern = (fs::temp_directory_path() / "korvo-prefs-crash-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const std::string dir = (root / "save").string();
    Prefs::Close();

    // Several kills of the same store, each recovering what the previous one left.
    int round = 0;
    for (int killAfter : {150, 600, 1500}) {
        ++round;
        const std::optional<std::int32_t> reported = WriteAndKill(dir, round, killAfter);
        ASSERT_TRUE(reported.has_value());
        ASSERT_GE(*reported, killAfter);

        ASSERT_TRUE(Prefs::Open(dir));
        EXPECT_EQ(IntegrityCheck(fs::path(dir) / Prefs::kFileName), "ok") << "round " << round;

        // The write in flight at the kill may or may not have landed; every earlier one must.
        const std::int32_t inFlight = *reported;
        const Write pending = WriteNumber(round, inFlight);
        std::vector<std::int32_t> latestInSlot(kSlots, -1);
        int missing = 0;
        for (std::int32_t i = 0; i < inFlight; ++i) {
            const Write w = WriteNumber(round, i);
            if (i % 2 == 0) {
                if (!IsStored(w) && ++missing <= 5) ADD_FAILURE() << "round " << round << ": write " << i << " lost";
            } else {
                latestInSlot[(i / 2) % kSlots] = i;
            }
        }
        for (std::int32_t i : latestInSlot) {
            ASSERT_GE(i, 0);
            const Write w = WriteNumber(round, i);
            const bool overwrittenByPending = pending.key == w.key && IsStored(pending);
            if (!IsStored(w) && !overwrittenByPending && ++missing <= 5)
                ADD_FAILURE() << "round " << round << ": write " << i << " (" << w.key << ") lost";
        }
        EXPECT_EQ(missing, 0) << "round " << round;
        Prefs::Close();
    }
    fs::remove_all(root);
}

}  // namespace
