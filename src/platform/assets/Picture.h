#pragma once
// A decoded picture: RGBA8 pixels, 4 bytes each, row-major with the top row first.

#include <cstdint>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};
