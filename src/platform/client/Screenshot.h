#pragma once
// Captures what has been drawn into the current framebuffer (the back buffer, before the
// swap) and writes it as a PNG.

#include <cstdint>
#include <string>
#include <vector>

class Screenshot {
public:
    // RGBA8 pixels of the framebuffer's bottom-left `width` x `height`, top row first.
    static std::vector<std::uint8_t> ReadPixels(int width, int height);
    // False (logged) when the size is empty or the file cannot be written.
    static bool WritePng(const std::string& path, int width, int height);
};
