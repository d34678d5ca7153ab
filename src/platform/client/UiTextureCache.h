#pragma once
// GL textures of the interface's pictures, made on first use and kept while the picture
// lives (the asset cache or an image holds it); released at the end of a frame once the
// picture is gone, and all at Shutdown. Needs the current GL context.

#include <map>
#include <memory>

#include "platform/assets/Picture.h"

class UiTextureCache {
public:
    UiTextureCache() = default;
    ~UiTextureCache();
    UiTextureCache(const UiTextureCache&) = delete;
    UiTextureCache& operator=(const UiTextureCache&) = delete;

    // The texture name of `picture` (0 when it is empty).
    unsigned Get(const std::shared_ptr<const Picture>& picture);
    // Releases the textures of pictures that no longer exist.
    void Sweep();
    void Clear();

private:
    struct Entry {
        std::weak_ptr<const Picture> picture;
        unsigned texture = 0;
    };
    std::map<const Picture*, Entry> entries_;
};
