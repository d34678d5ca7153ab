/*
 * Builds a grid of heights from a picture or from a list of values and answers height queries on
 * it. Load resolves the path, looks in the cache, then reads the bytes, checks the header and
 * decodes, and only a finished grid enters the cache. FromHeights applies the same side limits but
 * leaves the cache alone. The query methods clamp their input, and both return 0 for a grid
 * without heights.
 */
#include "platform/assets/TerrainData.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "platform/assets/Assets.h"
#include "platform/log/Log.h"

namespace {

std::map<std::string, std::shared_ptr<const TerrainData>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const TerrainData>, std::less<>> cache;
    return cache;
}

bool ReadBytes(const std::string& file, std::string& out, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // Checked before the buffer is allocated. The limit of 64 MiB also keeps the later conversion
    // of the length to int, which stb_image takes, within range.
    if (size > TerrainData::kMaxFileBytes) {
        error = "it is " + std::to_string(size) + " bytes; the limit is " + std::to_string(TerrainData::kMaxFileBytes);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A file that shrank after its size was taken gives a short read and is refused, so no
    // zero-filled tail reaches the decoder. out is assigned only after this check.
    if (!in || in.gcount() != static_cast<std::streamsize>(data.size())) {
        error = "it could not be read";
        return false;
    }
    out = std::move(data);
    return true;
}

bool SidesAllowed(int x, int z) {
    return x >= TerrainData::kMinSide && z >= TerrainData::kMinSide && x <= TerrainData::kMaxSide &&
           z <= TerrainData::kMaxSide;
}

}  // namespace

std::shared_ptr<const TerrainData> TerrainData::Load(std::string_view resourcePath) {
    const std::string file = Assets::ResolveFile(resourcePath, {".png"});
    if (file.empty()) {
        Log::Error("TerrainData: height map '" + std::string(resourcePath) + "' not found in '" +
                   Assets::DataDirectory() + "'");
        return nullptr;
    }
    auto& cache = Cache();
    // The key is the resolved file, so a path with and without ".png" shares one entry when both
    // lead to the same file. Failures are not stored, so the next call tries again.
    if (auto it = cache.find(file); it != cache.end()) return it->second;

    std::string bytes, error;
    if (!ReadBytes(file, bytes, error)) {
        Log::Error("TerrainData: cannot load height map '" + file + "': " + error);
        return nullptr;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // The header first, so a huge declared size is refused before anything is allocated.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        Log::Error("TerrainData: cannot decode height map '" + file + "': " + stbi_failure_reason());
        return nullptr;
    }
    if (!SidesAllowed(width, height)) {
        Log::Error("TerrainData: height map '" + file + "' is " + std::to_string(width) + "x" +
                   std::to_string(height) + "; each side must be " + std::to_string(kMinSide) + " to " +
                   std::to_string(kMaxSide) + " samples");
        return nullptr;
    }
    // The last argument asks for one grey channel whatever the file holds, and channels receives
    // the file's own count. Samples of 8 bits are widened to the full 16-bit range, so 255 becomes
    // 65535 and dividing by 65535 below gives 1.0 for white at either depth.
    stbi_us* samples = stbi_load_16_from_memory(data, length, &width, &height, &channels, 1);
    if (!samples) {
        Log::Error("TerrainData: cannot decode height map '" + file + "': " + stbi_failure_reason());
        return nullptr;
    }
    auto terrain = std::make_shared<TerrainData>();
    terrain->samplesX_ = width;
    terrain->samplesZ_ = height;
    terrain->heights_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // With a height of 3, row 0 goes to z = 2 and row 2 to z = 0.
        const int z = height - 1 - row;  // the top row is the far edge
        for (int x = 0; x < width; ++x)
            terrain->heights_[static_cast<std::size_t>(z) * width + x] =
                samples[static_cast<std::size_t>(row) * width + x] / 65535.0f;
    }
    // The buffer belongs to stb_image and must be released with its own function, after the last
    // read of samples.
    stbi_image_free(samples);
    std::shared_ptr<const TerrainData> result = std::move(terrain);
    cache.emplace(file, result);
    return result;
}

// Drops only the cache's references; a grid still held elsewhere stays valid, and the next Load of
// its file builds a separate one.
void TerrainData::ClearCache() { Cache().clear(); }

std::shared_ptr<TerrainData> TerrainData::FromHeights(int samplesX, int samplesZ, std::vector<float> heights) {
    // The side check comes first, so negative sizes never reach the conversion to size_t in the
    // product.
    if (!SidesAllowed(samplesX, samplesZ) ||
        heights.size() != static_cast<std::size_t>(samplesX) * static_cast<std::size_t>(samplesZ))
        return nullptr;
    // NaN and infinities become 0 rather than being clamped, so positive infinity gives 0, not 1.
    for (float& h : heights) h = std::isfinite(h) ? std::clamp(h, 0.0f, 1.0f) : 0.0f;
    auto terrain = std::make_shared<TerrainData>();
    terrain->samplesX_ = samplesX;
    terrain->samplesZ_ = samplesZ;
    terrain->heights_ = std::move(heights);
    return terrain;
}

float TerrainData::At(int x, int z) const {
    if (heights_.empty()) return 0.0f;
    // Needs at least one sample per axis, which the empty test above ensures, because std::clamp
    // requires its low bound not to exceed the high one.
    x = std::clamp(x, 0, samplesX_ - 1);
    z = std::clamp(z, 0, samplesZ_ - 1);
    return heights_[static_cast<std::size_t>(z) * samplesX_ + x];
}

float TerrainData::Interpolated(float u, float v) const {
    if (heights_.empty()) return 0.0f;
    // Clamping would let NaN through, and converting NaN to int below is undefined. Infinity also
    // becomes 0 here, not the far edge.
    if (!std::isfinite(u)) u = 0.0f;
    if (!std::isfinite(v)) v = 0.0f;
    const float fx = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(samplesX_ - 1);
    const float fz = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(samplesZ_ - 1);
    // With 5 samples along x, u = 0.375 gives fx = 1.5, so x0 = 1 and tx = 0.5, halfway between
    // columns 1 and 2.
    const int x0 = static_cast<int>(std::floor(fx)), z0 = static_cast<int>(std::floor(fz));
    const float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    // At u = 1 the index x0 + 1 lies one past the grid; At clamps it back to the last column, and
    // tx is 0 there anyway.
    const float a = At(x0, z0), b = At(x0 + 1, z0), c = At(x0, z0 + 1), d = At(x0 + 1, z0 + 1);
    return (a * (1 - tx) + b * tx) * (1 - tz) + (c * (1 - tx) + d * tx) * tz;
}
