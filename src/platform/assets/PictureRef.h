#pragma once
// A picture named by resource path in data files ("Pictures/Minimap/island"), loaded on
// first use through Assets (cached there).

#include <memory>
#include <string>

#include "platform/scene/FieldCodec.h"

struct Picture;

struct PictureRef {
    std::string path;
    bool empty() const { return path.empty(); }
    std::shared_ptr<const Picture> Load() const;
    bool operator==(const PictureRef&) const = default;
};

bool ReadValue(const Json& j, PictureRef& out, DataContext& c);
