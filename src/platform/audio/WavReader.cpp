/*
 * Turns the bytes of a WAVE file into 16-bit samples. Decode walks the chunks after the 12-byte
 * header, noting the format fields and where the sample data lies, and stops once it has both, in
 * either order. Only then does it check the rate, channels and sample size and copy the samples,
 * so the caller's result is replaced only on success. The little-endian readers do no bounds
 * checks of their own; Decode tests the size before using them.
 */
#include "platform/audio/WavReader.h"

#include <cstring>

namespace {

std::uint32_t U32(const unsigned char* p) {
    // Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool WavReader::Decode(std::string_view bytes, WavData& out, std::string& error) {
    if (bytes.size() > kMaxBytes) {
        error = "it is larger than " + std::to_string(kMaxBytes) + " bytes";
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "it is not a RIFF/WAVE file";
        return false;
    }
    // The RIFF size may be larger than the file (streaming writers); chunks are checked one by one.
    bool haveFormat = false;
    std::uint16_t channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char* id = data + pos;
        const std::uint32_t chunkSize = U32(data + pos + 4);
        const size_t body = pos + 8;
        // The loop condition guarantees body <= size, so this subtraction cannot wrap; adding
        // chunkSize to body instead could overflow a 32-bit size_t.
        if (chunkSize > size - body) {
            error = "chunk '" + std::string(reinterpret_cast<const char*>(id), 4) + "' runs past the end of the file (" +
                    std::to_string(chunkSize) + " bytes declared, " + std::to_string(size - body) + " present)";
            return false;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (chunkSize < 16) {
                error = "its format chunk is too short";
                return false;
            }
            std::uint16_t format = U16(data + body);
            channels = U16(data + body + 2);
            rate = U32(data + body + 4);
            blockAlign = U16(data + body + 12);
            bits = U16(data + body + 14);
            if (format == kFormatExtensible) {
                // cbSize(2) validBits(2) channelMask(4) subFormat GUID(16): its first two bytes are the format.
                if (chunkSize < 40) {
                    error = "its extensible format chunk is too short";
                    return false;
                }
                // The 16 basic bytes plus 2 + 2 + 4 put the GUID at offset 24, and its 16 bytes
                // make up the 40 required above.
                format = U16(data + body + 24);
            }
            if (format != kFormatPcm) {
                error = "its sample format " + std::to_string(format) + " is not PCM";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            samples = data + body;
            sampleBytes = chunkSize;
        }
        // A 5-byte chunk whose body starts at 20 puts the next header at 26. If the file omits the
        // padding after its last chunk, pos becomes size + 1, which ends the loop and is not taken
        // for a cut header below.
        pos = body + chunkSize + (chunkSize & 1u);  // chunks are padded to even sizes
        if (samples && haveFormat) break;
    }
    if (!(samples && haveFormat) && pos < size) {
        error = "it ends inside a chunk header";
        return false;
    }
    if (!haveFormat) {
        error = "it has no format chunk";
        return false;
    }
    if (!samples) {
        error = "it has no data chunk";
        return false;
    }
    if (bits != 16) {
        error = "it has " + std::to_string(bits) + "-bit samples; only 16-bit PCM is supported";
        return false;
    }
    if (channels != 1 && channels != 2) {
        error = "it has " + std::to_string(channels) + " channels; only mono and stereo are supported";
        return false;
    }
    if (rate < 1000 || rate > 192000) {
        error = "its sample rate " + std::to_string(rate) + " Hz is out of range 1000-192000";
        return false;
    }
    if (blockAlign != channels * 2) {
        error = "its block size " + std::to_string(blockAlign) + " does not match " + std::to_string(channels) +
                " channel(s) of 16 bits";
        return false;
    }
    // The checks above leave blockAlign at 2 or 4, so this never divides by zero.
    if (sampleBytes % blockAlign != 0) {
        error = "its data chunk ends in the middle of a sample frame";
        return false;
    }
    WavData result;
    result.sampleRate = static_cast<int>(rate);
    result.channels = channels;
    // Two bytes make one value: 8 bytes of stereo give 4 values, or 2 frames.
    result.samples.resize(sampleBytes / 2);
    for (size_t i = 0; i < result.samples.size(); ++i)
        result.samples[i] = static_cast<std::int16_t>(U16(samples + 2 * i));
    out = std::move(result);
    return true;
}
