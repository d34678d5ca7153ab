/*
 * Picks the folder for saves and makes sure it exists: the first source that yields a path wins,
 * and that path is made absolute, normalized and created.
 */
#include "platform/store/SaveDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/log/Log.h"

namespace fs = std::filesystem;

namespace {

// Unset and empty variables both come back as empty text, so callers need a single test.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeDirectory() {
    if (std::string home = Env("HOME"); !home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, hence the check of found. pw_dir
    // points into buffer, so it is copied into the returned string before buffer is freed.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

fs::path Choose(const std::string& commandLineOverride) {
    if (!commandLineOverride.empty()) return commandLineOverride;
    if (std::string dir = Env("KORVO_SAVE_DIR"); !dir.empty()) return dir;
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules require.
    if (fs::path xdg = Env("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute()) return xdg / "korvo";
    if (std::string home = HomeDirectory(); !home.empty()) return fs::path(home) / ".local" / "share" / "korvo";
    Log::Warning("SaveDirectory: no home folder is known; saving under the current folder");
    return "korvo-save";
}

}  // namespace

std::string SaveDirectory::Resolve(const std::string& commandLineOverride) {
    std::error_code ec;
    const fs::path chosen = Choose(commandLineOverride);
    fs::path dir = fs::absolute(chosen, ec);
    if (ec) dir = chosen;
    dir = dir.lexically_normal();
    // Normalizing keeps one trailing separator: "/data/x/../saves//" is "/data/saves/" here and
    // "/data/saves" after the loop, which leaves a lone "/" alone.
    std::string text = dir.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    fs::create_directories(text, ec);
    if (ec) Log::Error("SaveDirectory: cannot create '" + text + "': " + ec.message());
    return text;
}
