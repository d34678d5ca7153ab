/*
 * Loads sounds by resource path and shares them between callers, and reads such a path from JSON
 * fields. A request goes through the cache, then file lookup, size check, read and WAV decoding,
 * and the outcome is stored either way. Until ClearCache runs, a path therefore touches the disk
 * and logs its error at most once.
 */
#include "platform/audio/AudioClip.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/assets/Assets.h"
#include "platform/audio/WavReader.h"
#include "platform/log/Log.h"

namespace {

// The transparent comparator std::less<> lets Load search with a string_view without building a
// string.
std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> cache;
    return cache;
}

bool ReadBytes(const std::string& path, std::string& out, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (size > WavReader::kMaxBytes) {
        error = "it is larger than " + std::to_string(WavReader::kMaxBytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    // A short read sets the stream's fail state, so a truncated file ends here too.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error = "it cannot be read";
        return false;
    }
    out = std::move(bytes);
    return true;
}

std::shared_ptr<const AudioClip> LoadUncached(std::string_view resourcePath) {
    const std::string file = Assets::ResolveFile(resourcePath, {".wav"});
    if (file.empty()) {
        Log::Error("Audio: clip '" + std::string(resourcePath) + "' not found in '" + Assets::DataDirectory() + "'");
        return nullptr;
    }
    std::string bytes, error;
    WavData wav;
    // Decode runs only when the read succeeded, and both steps report through the same error
    // string.
    if (!ReadBytes(file, bytes, error) || !WavReader::Decode(bytes, wav, error)) {
        Log::Error("Audio: cannot load clip '" + file + "': " + error);
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(resourcePath);
    clip->frequency = wav.sampleRate;
    clip->channels = wav.channels;
    clip->data = std::move(wav.samples);
    return clip;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::Load(std::string_view resourcePath) {
    auto& cache = Cache();
    if (auto it = cache.find(resourcePath); it != cache.end()) return it->second;
    auto clip = LoadUncached(resourcePath);
    // A null clip is stored as well, so a file added after a failed load is not noticed before
    // ClearCache. The key is the path as given: "sounds/pistol" and "sounds/pistol.wav" make two
    // entries.
    cache.emplace(std::string(resourcePath), clip);
    return clip;
}

void AudioClip::ClearCache() { Cache().clear(); }

bool ReadValue(const Json& j, std::shared_ptr<const AudioClip>& out, DataContext& c) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return c.Fail(std::string("expected a sound path, got ") + j.type_name());
    const std::string& path = j.get_ref<const std::string&>();
    if (path.empty()) {
        out.reset();
        return true;
    }
    auto clip = AudioClip::Load(path);
    // out keeps its former clip when loading fails; only null or an empty path clears it.
    if (!clip) return c.Fail("sound '" + path + "' could not be loaded");
    out = std::move(clip);
    return true;
}
