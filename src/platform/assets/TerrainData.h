#pragma once
// A terrain's height field: a grid of heights in [0, 1] that the renderer draws and the
// physics collides with (both read the same data through the Terrain component).
//
// Files are grey PNGs of 8 or 16 bits per sample (16 avoids visible steps), read through
// Assets like every other resource. Column i of the picture is x index i; the top row of the
// picture is the far (+Z) edge, so the picture reads like a map with north up. Grid index
// (x, z) = (0, 0) is the terrain's origin corner.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class TerrainData {
public:
    static constexpr int kMinSide = 2;
    static constexpr int kMaxSide = 4097;
    static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

    // The height field of a picture resource ("Terrain/IslandHeight"; tried as given, then with
    // ".png"), cached by file. Null with a logged error when it is missing, does not decode,
    // or a side is outside [kMinSide, kMaxSide].
    static std::shared_ptr<const TerrainData> Load(std::string_view resourcePath);
    static void ClearCache();

    // A height field from values (tests, generated terrain); values are clamped to [0, 1].
    // Null when the sizes are outside the limits or do not match the values.
    static std::shared_ptr<TerrainData> FromHeights(int samplesX, int samplesZ, std::vector<float> heights);

    int SamplesX() const { return samplesX_; }
    int SamplesZ() const { return samplesZ_; }
    // The height at grid index (x, z), indices clamped to the grid.
    float At(int x, int z) const;
    // Bilinear height at normalized coordinates u (along x) and v (along z), clamped to [0, 1].
    float Interpolated(float u, float v) const;
    // Heights, x fastest: index = z * SamplesX() + x.
    const std::vector<float>& Heights() const { return heights_; }

private:
    int samplesX_ = 0;
    int samplesZ_ = 0;
    std::vector<float> heights_;
};
