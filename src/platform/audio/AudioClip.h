#pragma once
// A sound in memory: 16-bit samples, mono or stereo, at the file's rate. Clips are WAV
// files under data/sounds/, loaded by resource path ("sounds/pistol") and shared; data
// files name them the same way ("clip": "sounds/pistol").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/FieldCodec.h"

class AudioClip {
public:
    std::string name;
    int frequency = 22050;
    int channels = 1;
    std::vector<std::int16_t> data;  // interleaved

    // Sample frames (one sample per channel each).
    int samples() const { return channels > 0 ? static_cast<int>(data.size() / static_cast<size_t>(channels)) : 0; }
    // Seconds.
    float length() const { return frequency > 0 ? static_cast<float>(samples()) / static_cast<float>(frequency) : 0.0f; }

    // The clip of a resource path (tried as given, then with ".wav"), cached, failures too:
    // null with a logged error when missing or not a supported WAV file.
    static std::shared_ptr<const AudioClip> Load(std::string_view resourcePath);
    static void ClearCache();
};

// A clip by resource path in data files; a clip that does not load fails the field.
bool ReadValue(const Json& j, std::shared_ptr<const AudioClip>& out, DataContext& c);
