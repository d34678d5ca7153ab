/*
 * Uploads pictures as OpenGL textures and hands out the same texture name for as long as a picture
 * lives. Get creates the texture on the first request and answers from the map afterwards; Sweep
 * and Clear delete what Get made. The map is keyed by the picture's address but holds weak
 * pointers, so an entry owns its texture and never keeps the picture alive.
 */
#include "platform/client/UiTextureCache.h"

#include <epoxy/gl.h>

UiTextureCache::~UiTextureCache() { Clear(); }

unsigned UiTextureCache::Get(const std::shared_ptr<const Picture>& picture) {
    // glTexImage2D will read width * height * 4 bytes, so a 2 by 3 picture needs at least 24.
    // Widening to size_t before multiplying avoids int overflow.
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->pixels.size() < static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4)
        return 0;
    auto it = entries_.find(picture.get());
    if (it != entries_.end()) {
        if (!it->second.picture.expired()) return it->second.texture;
        // A new picture at the address of one that is gone.
        glDeleteTextures(1, &it->second.texture);
        // After the erase, control falls through to a fresh upload under the same key.
        entries_.erase(it);
    }
    // The caller's texture binding and unpack alignment are saved here and put back after the
    // upload, so Get can be called in the middle of drawing.
    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width, picture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture->pixels.data());
    // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps; without this line
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    entries_[picture.get()] = Entry{picture, id};
    return id;
}

void UiTextureCache::Sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.picture.expired()) {
            glDeleteTextures(1, &it->second.texture);
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void UiTextureCache::Clear() {
    for (auto& [key, entry] : entries_) glDeleteTextures(1, &entry.texture);
    entries_.clear();
}
