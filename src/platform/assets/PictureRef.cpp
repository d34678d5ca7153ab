/*
 * Turns a JSON string into a picture path and, only when asked, that path into pixels through
 * Assets; null or an empty path means no picture.
 */
#include "platform/assets/PictureRef.h"

#include <nlohmann/json.hpp>

#include "platform/assets/Assets.h"

std::shared_ptr<const Picture> PictureRef::Load() const {
    if (path.empty()) return nullptr;
    return Assets::LoadPicture(path);
}

bool ReadValue(const Json& j, PictureRef& out, DataContext& c) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (!j.is_string()) return c.Fail(std::string("expected a picture path, got ") + JsonTypeName(j));
    out.path = j.get<std::string>();
    return true;
}
