#pragma once
// Reads RIFF/WAVE files of 16-bit PCM, mono or stereo (also in the extensible header
// form). Every size is checked against the bytes present: a truncated, oversized or
// malformed file is refused with the reason, never read past its end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved, channels per frame
};

class WavReader {
public:
    static constexpr size_t kMaxBytes = 64u * 1024u * 1024u;

    // False with `error` set when `bytes` is not an acceptable WAVE file; `out` is then untouched.
    static bool Decode(std::string_view bytes, WavData& out, std::string& error);
};
