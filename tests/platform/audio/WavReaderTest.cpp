// The WAV reader accepts the clips the game ships and refuses every broken file with a
// reason, never reading past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/assets/Assets.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/WavReader.h"
#include "support/LogCapture.h"

namespace {

// Writes the low byte first, the little-endian order of RIFF files, and drops anything above bit
// 15. Put32 builds on it by writing the low half first, so 22050 (0x5622) becomes the bytes 22 56
// 00 00.
void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, unsigned v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

// Describes one file for MakeWav. The defaults give a valid mono clip, so a test changes one field
// and knows which check it provokes.
struct WavSpec {
    unsigned format = 1, channels = 1, rate = 22050, bits = 16;
    unsigned blockAlign = 0;  // 0: channels * bits / 8
    std::vector<short> samples = {0, 1000, -1000, 32767};
    bool withFormat = true, withData = true;
    int dataSizeAdjust = 0;  // declared data size minus the bytes present
};

// The default spec yields 64 bytes: RIFF header 0-11, format chunk 12-35, LIST chunk 36-47, data
// header 48-55, samples 56-63. RefusesBrokenFiles patches and cuts at fixed offsets in this
// layout, so a change here must be carried over there.
std::string MakeWav(const WavSpec& w) {
    std::string body = "WAVE";
    if (w.withFormat) {
        body += "fmt ";
        Put32(body, 16);
        Put16(body, w.format);
        Put16(body, w.channels);
        Put32(body, w.rate);
        // Derived from the other fields, so the 8-bit and six-channel files stay consistent (1 and
        // 12 bytes) and only the intended field is wrong.
        const unsigned align = w.blockAlign ? w.blockAlign : w.channels * w.bits / 8;
        Put32(body, w.rate * align);
        Put16(body, align);
        Put16(body, w.bits);
    }
    body += "LIST";  // an unrelated chunk of odd size, padded
    Put32(body, 3);
    body += "abc";
    // The pad byte brings the next chunk to an even offset and is not counted in the declared size
    // of 3. A reader that skips just 3 bytes would miss the data chunk.
    body += '\0';
    if (w.withData) {
        body += "data";
        // The sum is made in signed int so that an adjustment may also be negative. With four
        // samples and an adjustment of 1000, the header claims 1008 bytes while 8 follow.
        Put32(body, static_cast<unsigned>(static_cast<int>(w.samples.size() * 2) + w.dataSizeAdjust));
        for (short s : w.samples) Put16(body, static_cast<unsigned short>(s));
    }
    std::string file = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 56 for the 64-byte default file.
    Put32(file, static_cast<unsigned>(body.size()));
    return file + body;
}

}  // namespace

TEST(WavReaderTest, DecodesMonoAndStereo) {
    WavData wav;
    std::string error;
    ASSERT_TRUE(WavReader::Decode(MakeWav({}), wav, error)) << error;
    EXPECT_EQ(wav.sampleRate, 22050);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.samples, (std::vector<std::int16_t>{0, 1000, -1000, 32767}));

    WavSpec stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    ASSERT_TRUE(WavReader::Decode(MakeWav(stereo), wav, error)) << error;
    EXPECT_EQ(wav.channels, 2);
    // Four interleaved values make two stereo frames. The same WavData is used for both decodes,
    // so a reader that appended would give 8 here.
    EXPECT_EQ(wav.samples.size(), 4u);
}

TEST(WavReaderTest, RefusesBrokenFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    WavSpec eightBit;
    eightBit.bits = 8;
    WavSpec surround;
    surround.channels = 6;
    WavSpec floats;
    floats.format = 3;
    WavSpec noFormat;
    noFormat.withFormat = false;
    WavSpec noData;
    noData.withData = false;
    WavSpec overlong;
    overlong.dataSizeAdjust = 1000;
    WavSpec halfFrame;
    halfFrame.channels = 2;
    // Three samples are 6 bytes, one and a half frames of 4 bytes.
    halfFrame.samples = {1, 2, 3};
    WavSpec badAlign;
    badAlign.blockAlign = 3;
    WavSpec slow;
    slow.rate = 10;
    const std::string good = MakeWav({});
    std::string notRiff = good;
    notRiff[3] = 'X';
    std::string shortFormat = good;
    // Offset 16 is the low byte of the format chunk's size, which was 16.
    shortFormat[16] = 8;  // fmt chunk declared 8 bytes long

    const Case cases[] = {
        {"empty", "", "not a RIFF/WAVE file"},
        {"garbage", "this is not a sound at all, just text", "not a RIFF/WAVE file"},
        {"not RIFF", notRiff, "not a RIFF/WAVE file"},
        {"truncated in the samples", good.substr(0, good.size() - 3), "runs past the end"},
        {"truncated in a chunk header", good.substr(0, 40), "ends inside a chunk header"},
        {"declared data larger than present", MakeWav(overlong), "runs past the end"},
        {"8-bit", MakeWav(eightBit), "only 16-bit PCM"},
        {"six channels", MakeWav(surround), "only mono and stereo"},
        {"float samples", MakeWav(floats), "not PCM"},
        {"no format chunk", MakeWav(noFormat), "no format chunk"},
        {"no data chunk", MakeWav(noData), "no data chunk"},
        {"half a stereo frame", MakeWav(halfFrame), "middle of a sample frame"},
        {"block size mismatch", MakeWav(badAlign), "block size"},
        {"absurd rate", MakeWav(slow), "out of range"},
        {"short format chunk", shortFormat, "too short"},
    };
    for (const Case& c : cases) {
        WavData wav;
        // A marker that none of the files declares as its rate, so a refused decode that still
        // wrote to its output is noticed.
        wav.sampleRate = 7;
        std::string error;
        EXPECT_FALSE(WavReader::Decode(c.bytes, wav, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(wav.sampleRate, 7) << c.what << ": output untouched";
    }
}

TEST(WavReaderTest, RefusesEveryTruncationOfAGoodFile) {
    const std::string good = MakeWav({});
    // Some cuts fall exactly between chunks, such as 36 and 48 bytes. Those files hold only whole
    // chunks and must still be refused, for want of data.
    for (size_t n = 0; n < good.size(); ++n) {
        WavData wav;
        std::string error;
        EXPECT_FALSE(WavReader::Decode(good.substr(0, n), wav, error)) << n << " bytes";
    }
}

TEST(AudioClipTest, EveryShippedSoundLoads) {
    const std::filesystem::path dir = std::filesystem::path(Assets::DataDirectory()) / "sounds";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    LogCapture log;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".wav") continue;
        ++count;
        auto clip = AudioClip::Load("sounds/" + entry.path().stem().string());
        ASSERT_NE(clip, nullptr) << entry.path();
        EXPECT_EQ(clip->frequency, 22050) << entry.path();
        EXPECT_EQ(clip->channels, 1) << entry.path();
        EXPECT_GT(clip->length(), 0.02f) << entry.path();
        EXPECT_LT(clip->length(), 6.0f) << entry.path();
    }
    // Without a minimum count, an empty directory would let the loop pass without checking a
    // single clip.
    EXPECT_GE(count, 12);
    EXPECT_EQ(log.Count(LogKind::Error), 0);
}

TEST(AudioClipTest, MissingClipIsLoggedOnce) {
    LogCapture log;
    EXPECT_EQ(AudioClip::Load("sounds/no-such-sound"), nullptr);
    EXPECT_EQ(AudioClip::Load("sounds/no-such-sound"), nullptr);
    EXPECT_EQ(log.Count(LogKind::Error, "no-such-sound"), 1);
}
