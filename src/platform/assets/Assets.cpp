/*
 * Turns resource paths into files under the data folder and loads them as text or as decoded
 * pictures. A path passes two gates: its spelling is checked before the disk is touched, then the
 * file found is resolved through its links and must still lie inside the data folder. Both loaders
 * go through the same Resolve and ReadFile, and report failure by return value and log line. The
 * folder and the picture cache live in one shared state without a lock, so calls from several
 * threads need their own ordering.
 */
#include "platform/assets/Assets.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/log/Log.h"

namespace fs = std::filesystem;

namespace {

struct AssetState {
    std::string dataDirectory = "data";
    // Keyed by the resource path as the caller wrote it, so "icon" and "icon.png" are separate
    // entries even when they lead to the same file.
    std::map<std::string, std::shared_ptr<const Picture>, std::less<>> pictures;
};

AssetState& State() {
    // Created on first use, so it is ready even for a call made during static initialisation.
    static AssetState state;
    return state;
}

// Shown in log lines: a refused path may hold anything, so control bytes are escaped.
std::string Printable(std::string_view path) {
    constexpr std::size_t kShown = 200;
    std::string out;
    for (char c : path.substr(0, kShown)) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // letters would be escaped as control bytes. A newline (10) becomes the four characters
        // \x0a.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    if (path.size() > kShown) out += "...";
    return out;
}

// Why `path` is no acceptable resource path, or null when it is one.
const char* RefusalReason(std::string_view path) {
    if (path.empty()) return "it is empty";
    // System calls end a name at the first NUL, so the file opened would differ from the path
    // checked here.
    if (path.find('\0') != std::string_view::npos) return "it holds a NUL byte";
    if (path.find('\\') != std::string_view::npos) return "it holds a backslash";
    if (path.front() == '/') return "it is absolute";
    std::size_t start = 0;
    // "<=" lets a trailing slash be seen: for "a/" the second round starts at 2, equal to the
    // size, and finds an empty component. For "a" the start moves to 2, past the size of 1, and
    // the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") return "it has a '..' component";
        if (part == ".") return "it has a '.' component";
        if (part.empty()) return "it has an empty component";
        start = end + 1;
    }
    return nullptr;
}

bool IsInside(const fs::path& file, const fs::path& root) {
    // Compares whole components, not characters: with the root /srv/data, the file /srv/data2/x
    // differs at "data2" and is outside. The root itself is not inside either, because nothing of
    // `file` remains. Both paths must be canonical, or links would make the comparison
    // meaningless.
    auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return r == root.end() && f != file.end();
}

// Reads a whole file of at most `limit` bytes; false with `error` set otherwise.
bool ReadFile(const std::string& path, std::size_t limit, std::string& out, std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > limit) {
        error = "it is " + std::to_string(size) + " bytes; the limit is " + std::to_string(limit);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "it cannot be opened";
        return false;
    }
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A file that shrank after its size was taken is reported instead of being returned with a
    // tail of zero bytes. An empty file is read successfully as an empty string.
    if (in.gcount() != static_cast<std::streamsize>(data.size())) {
        error = "it could not be read to the end";
        return false;
    }
    // `out` is assigned only on success, so the caller's string survives a failure.
    out = std::move(data);
    return true;
}

// ResolveFile, telling a refused path (logged here) from a missing file.
std::string Resolve(std::string_view resourcePath, const std::vector<std::string_view>& extensions, bool& refused) {
    // `refused` keeps the log to one message: the loaders add their "not found" warning only when
    // it is false.
    refused = false;
    if (const char* reason = RefusalReason(resourcePath)) {
        Log::Error("Assets: refusing resource path '" + Printable(resourcePath) + "': " + reason);
        refused = true;
        return {};
    }
    std::error_code ec;
    const fs::path root = fs::canonical(Assets::DataDirectory(), ec);
    if (ec) return {};  // no data folder: nothing can be found
    const std::string base = (fs::path(Assets::DataDirectory()) / std::string(resourcePath)).string();
    auto check = [&](const std::string& candidate) -> bool {
        std::error_code e;
        if (!fs::is_regular_file(candidate, e)) return false;
        // Follows symbolic links, which the check of the spelling cannot see.
        const fs::path real = fs::canonical(candidate, e);
        if (e) return false;
        if (!IsInside(real, root)) {
            Log::Error("Assets: refusing '" + Printable(resourcePath) + "': it leads to '" + real.string() +
                       "', outside the data folder '" + root.string() + "'");
            refused = true;
            return false;
        }
        return true;
    };
    // The exact name is tried first, then the extensions in order: "ui/title" tries ui/title,
    // ui/title.png, ui/title.jpg and so on, and the first regular file wins.
    if (check(base)) return base;
    for (std::string_view ext : extensions) {
        // A candidate that leads outside ends the search; no other extension is tried in its
        // place.
        if (refused) break;
        std::string candidate = base;
        // Appended, not replaced, so "map.v2" becomes "map.v2.png" and keeps its own dot.
        candidate.append(ext);
        if (check(candidate)) return candidate;
    }
    return {};
}

}  // namespace

void Assets::SetDataDirectory(std::string path) {
    AssetState& s = State();
    s.dataDirectory = std::move(path);
    // The keys are relative to the data folder, so after a change the same key may mean another
    // file. Pictures that callers still hold stay alive through their shared pointers.
    s.pictures.clear();
}

const std::string& Assets::DataDirectory() { return State().dataDirectory; }

void Assets::ClearCache() { State().pictures.clear(); }

std::string Assets::ResolveFile(std::string_view resourcePath, const std::vector<std::string_view>& extensions) {
    bool refused = false;
    return Resolve(resourcePath, extensions, refused);
}

bool Assets::LoadText(std::string_view resourcePath, std::string& out) {
    bool refused = false;
    const std::string file = Resolve(resourcePath, {".txt"}, refused);
    if (refused) return false;
    if (file.empty()) {
        Log::Warning("Assets: text '" + Printable(resourcePath) + "' not found in '" + DataDirectory() + "'");
        return false;
    }
    std::string text, error;
    if (!ReadFile(file, kMaxTextBytes, text, error)) {
        Log::Error("Assets: cannot load text '" + file + "': " + error);
        return false;
    }
    // Drops a UTF-8 byte order mark, which would otherwise become part of the first word of the
    // text.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    out = std::move(text);
    return true;
}

std::shared_ptr<const Picture> Assets::LoadPicture(std::string_view resourcePath) {
    AssetState& s = State();
    // Only successes are cached: a missing or broken picture is looked up, and logged, again on
    // each request.
    if (auto it = s.pictures.find(resourcePath); it != s.pictures.end()) return it->second;
    bool refused = false;
    const std::string file = Resolve(resourcePath, {".png", ".jpg", ".jpeg"}, refused);
    if (refused) return nullptr;
    if (file.empty()) {
        Log::Warning("Assets: picture '" + Printable(resourcePath) + "' not found in '" + DataDirectory() + "'");
        return nullptr;
    }
    std::string bytes, error;
    if (!ReadFile(file, kMaxPictureFileBytes, bytes, error)) {
        Log::Error("Assets: cannot load picture '" + file + "': " + error);
        return nullptr;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    // stb_image takes an int length, so kMaxPictureFileBytes must stay within the range of int.
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // The header first, so a huge declared size is refused before anything is allocated.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        Log::Error("Assets: cannot decode picture '" + file + "': " + stbi_failure_reason());
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        Log::Error("Assets: picture '" + file + "' is " + std::to_string(width) + "x" + std::to_string(height) +
                   "; a side may be at most " + std::to_string(kMaxPictureSide));
        return nullptr;
    }
    // The final 4 asks for RGBA whatever the file holds; `channels` still reports the file's own
    // count and must not be used to size the pixels.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels) {
        Log::Error("Assets: cannot decode picture '" + file + "': " + stbi_failure_reason());
        return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    picture->width = width;
    picture->height = height;
    // Four bytes per pixel, so 64x32 copies 8192 bytes. Widening before the multiplication keeps
    // the product out of int arithmetic.
    picture->pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The decoder's buffer belongs to this function and is released once the pixels are copied.
    stbi_image_free(pixels);
    std::shared_ptr<const Picture> result = std::move(picture);
    s.pictures.emplace(std::string(resourcePath), result);
    return result;
}
