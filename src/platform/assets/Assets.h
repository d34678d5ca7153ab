#pragma once
// Text and pictures from the data folder, by resource path: relative, '/'-separated and
// without extension ("Localization/DefaultLanguage", "Textures/Crosshair"). A path that could
// leave the data folder (absolute, a "." or ".." or empty component, a backslash, a NUL) is
// refused with a logged error, and a file is only handed out when its canonical location is
// inside the data folder, so a link cannot lead out of it either.
// Main thread only, like Log.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Picture.h"

class Assets {
public:
    static constexpr std::size_t kMaxTextBytes = 64u * 1024u * 1024u;
    static constexpr std::size_t kMaxPictureFileBytes = 64u * 1024u * 1024u;
    static constexpr int kMaxPictureSide = 8192;

    // The data folder ("data" until set). Setting it empties the picture cache.
    static void SetDataDirectory(std::string path);
    static const std::string& DataDirectory();

    // The file for `resourcePath`: the path as given when it names a file, else the first of
    // it plus each of `extensions` (with their dot: ".json") that does. Empty when none exists
    // (not logged, so callers may probe) or the path is refused (logged).
    static std::string ResolveFile(std::string_view resourcePath, const std::vector<std::string_view>& extensions);

    // The whole text of the resource (tried as given, then with ".txt"), a leading UTF-8 byte
    // order mark removed. False with a logged warning when missing, an error when unreadable
    // or larger than kMaxTextBytes; `out` is left untouched then.
    static bool LoadText(std::string_view resourcePath, std::string& out);

    // A PNG or JPEG picture (tried as given, then with ".png", ".jpg", ".jpeg") decoded to
    // RGBA8 and cached by resource path. Null with a logged warning when missing, an error
    // when it does not decode or a side exceeds kMaxPictureSide.
    static std::shared_ptr<const Picture> LoadPicture(std::string_view resourcePath);

    static void ClearCache();
};
