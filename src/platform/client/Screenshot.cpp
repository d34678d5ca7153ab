/*
 * Reads the finished frame back from OpenGL, turns it upright, makes it opaque and hands it to stb
 * to encode. WritePng gets its pixels from ReadPixels, so both need a current GL context.
 */
#include "platform/client/Screenshot.h"

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <cstring>

#include "platform/log/Log.h"

std::vector<std::uint8_t> Screenshot::ReadPixels(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // Widened to size_t before multiplying, so the byte count of a large picture is not computed
    // in int.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> bottomUp(rowBytes * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL's rows start at the bottom; pictures start at the top.
    std::vector<std::uint8_t> topDown(bottomUp.size());
    // With a height of 3, rows 0, 1 and 2 are copied from rows 2, 1 and 0.
    for (int row = 0; row < height; ++row)
        std::memcpy(&topDown[static_cast<size_t>(row) * rowBytes], &bottomUp[static_cast<size_t>(height - 1 - row) * rowBytes],
                    rowBytes);
    // The window has no meaningful alpha: store it opaque.
    for (size_t i = 3; i < topDown.size(); i += 4) topDown[i] = 255;
    return topDown;
}

bool Screenshot::WritePng(const std::string& path, int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Error("Screenshot: nothing to capture (the drawable is " + std::to_string(width) + "x" + std::to_string(height) + ")");
        return false;
    }
    const std::vector<std::uint8_t> pixels = ReadPixels(width, height);
    // stb returns 0 on failure. The last argument is the row stride in bytes, which matches the
    // unpadded rows from ReadPixels.
    if (!stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4)) {
        Log::Error("Screenshot: cannot write '" + path + "'");
        return false;
    }
    Log::Info("Screenshot: wrote " + std::to_string(width) + "x" + std::to_string(height) + " pixels to '" + path + "'");
    return true;
}
