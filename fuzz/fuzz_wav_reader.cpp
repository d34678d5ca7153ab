// Fuzzes the WAV reader: any bytes either decode to a consistent clip or are refused with a
// reason; nothing is read past the input.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/audio/WavReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    WavData wav;
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (WavReader::Decode(bytes, wav, error)) {
        if (wav.channels != 1 && wav.channels != 2) std::abort();
        if (wav.sampleRate < 1000 || wav.sampleRate > 192000) std::abort();
        if (wav.samples.size() % static_cast<size_t>(wav.channels) != 0) std::abort();
        if (wav.samples.size() * 2 > size) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
