// Playback bookkeeping and the mix: one-shots and loops, distance attenuation, panning,
// what the headless history records.
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/World.h"

namespace {

// A clip whose every sample is `level` (of full scale), so a mix shows the gain directly.
std::shared_ptr<const AudioClip> Constant(float level, int frames, int rate = 44100, const char* name = "tone") {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->frequency = rate;
    clip->channels = 1;
    // Full scale (1.0) is the largest sample, not one past it.
    const float sample = std::clamp(level * 32768.0f, -32768.0f, 32767.0f);
    // A level of 0.5 is stored as 16384, which is half of 32768, so the mix reads back as 0.5
    // times the gain.
    clip->data.assign(static_cast<size_t>(frames), static_cast<std::int16_t>(sample));
    return clip;
}

// The mixer is obtained from the world, so the world must stay declared before it: members are
// initialised in declaration order. The listener is left at its default place, and the tests
// position their speakers relative to it.
class AudioMixerTest : public ::testing::Test {
protected:
    AudioMixerTest() : mixer(AudioMixer::Of(world)) {
        world.MakeCurrent();
        world.CreateObject("Ears")->AddComponent<AudioListener>();
    }

    AudioSource* Source(const Vector3& at, float blend = 1.0f) {
        GameObject* o = world.CreateObject("Speaker");
        o->transform().SetPosition(at);
        auto* s = o->AddComponent<AudioSource>();
        // Turned off while the source still has no clip, so sound starts only when a test calls
        // Play.
        s->playOnAwake = false;
        s->spatialBlend = blend;
        s->minDistance = 1;
        s->maxDistance = 100;
        return s;
    }

    // Left and right level of the first mixed frame.
    std::pair<float, float> MixOne() {
        // Output is interleaved stereo: one frame is two floats, left then right. Frame n of a
        // longer mix therefore starts at index 2 * n.
        float out[2];
        mixer.Mix(out, 1);
        return {out[0], out[1]};
    }

    World world;
    AudioMixer& mixer;
};

}  // namespace

TEST_F(AudioMixerTest, AttenuationByDistance) {
    struct Case {
        float distance;
        AudioRolloff rolloff;
        float gain;
    };
    // Logarithmic gain is the minimum distance over the distance, so 2 gives 0.5 and 10 gives 0.1;
    // below the minimum of 1 it stays at 1, and at 150, past the maximum, it is 0. Linear gain
    // falls evenly from 1 to 100: (100 - 50.5) / 99 = 0.5.
    const Case cases[] = {
        {0.5f, AudioRolloff::Logarithmic, 1.0f},  {1, AudioRolloff::Logarithmic, 1.0f},
        {2, AudioRolloff::Logarithmic, 0.5f},     {10, AudioRolloff::Logarithmic, 0.1f},
        {150, AudioRolloff::Logarithmic, 0.0f},   {1, AudioRolloff::Linear, 1.0f},
        {50.5f, AudioRolloff::Linear, 0.5f},      {100, AudioRolloff::Linear, 0.0f},
    };
    for (const Case& c : cases) {
        // Straight ahead of the listener, so both sides hear the same.
        AudioSource* s = Source({0, 0, c.distance});
        s->rolloffMode = c.rolloff;
        s->clip = Constant(0.5f, 1000);
        s->Play();
        const auto [left, right] = MixOne();
        EXPECT_NEAR(left, 0.5f * c.gain, 1e-3f) << c.distance;
        EXPECT_NEAR(right, left, 1e-6f) << c.distance;
        // The speakers stay in the world, so one left playing would add to the next case's level.
        s->Stop();
    }
}

TEST_F(AudioMixerTest, SpatialBlendAndPanning) {
    AudioSource* flat = Source({0, 0, 10}, 0.0f);
    flat->clip = Constant(0.5f, 1000);
    flat->Play();
    auto [l, r] = MixOne();
    EXPECT_NEAR(l, 0.5f, 1e-3f) << "a 2D sound ignores distance";
    EXPECT_NEAR(r, 0.5f, 1e-3f);
    flat->Stop();

    // At distance 1, the minimum, there is no attenuation, so the difference between the sides
    // comes from panning alone.
    AudioSource* right = Source({1, 0, 0});
    right->clip = Constant(0.5f, 1000);
    right->Play();
    std::tie(l, r) = MixOne();
    EXPECT_NEAR(r, 0.5f, 1e-3f);
    EXPECT_NEAR(l, 0.0f, 1e-3f) << "fully to the right of the listener";
}

TEST_F(AudioMixerTest, OneShotEndsWhileLoopGoesOn) {
    AudioSource* s = Source({0, 0, 0}, 0.0f);
    s->clip = Constant(0.25f, 100);
    s->loop = true;
    s->Play();
    s->PlayOneShot(Constant(0.25f, 100, 44100, "shot"));
    // Both clips last 100 frames. Frame 50 holds 0.25 + 0.25, while frame 140 is frame 40 of the
    // loop's second pass, with the one-shot gone and only one voice left.
    std::vector<float> out(2 * 150);
    mixer.Mix(out.data(), 150);
    EXPECT_NEAR(out[2 * 50], 0.5f, 1e-3f) << "both sound";
    EXPECT_NEAR(out[2 * 140], 0.25f, 1e-3f) << "the one-shot ended, the loop wrapped";
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(mixer.voiceCount(), 1);
}

TEST_F(AudioMixerTest, PitchAndVolumeShapeTheMix) {
    AudioSource* s = Source({0, 0, 0}, 0.0f);
    s->clip = Constant(0.5f, 100);
    s->volume = 0.5f;
    s->pitch = 2.0f;
    s->Play();
    std::vector<float> out(2 * 60);
    // The level is 0.5 from the clip times 0.5 volume. At pitch 2, output frame 49 reads clip
    // frame 98, and the clip is used up after frame 50, within this one call.
    mixer.Mix(out.data(), 60);
    EXPECT_NEAR(out[0], 0.25f, 1e-3f);
    EXPECT_NEAR(out[2 * 49], 0.25f, 1e-3f);
    EXPECT_EQ(out[2 * 51], 0.0f) << "twice the speed: 100 frames last 50";
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioMixerTest, HeadlessFramesEndSoundsAndKeepHistory) {
    AudioSource* s = Source({3, 0, 4});
    s->clip = Constant(0.5f, 22050, 22050, "sounds/pistol");  // one second
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    // Mix is not called here: world frames alone move the playback on. 40 steps of 0.02 s reach
    // 0.8 s, and 15 more reach 1.1 s, past the end of the one-second clip.
    world.AdvanceFrames(40, 0.02f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.8f, 1e-3f);
    world.AdvanceFrames(15, 0.02f);
    EXPECT_FALSE(s->isPlaying());
    AudioSource::PlayClipAtPoint(Constant(1, 10, 22050, "sounds/explosion"), {7, 0, 0}, 0.5f);
    // The history keeps sounds that have already ended, in the order they were started, and a clip
    // played at a point is recorded as a one-shot.
    ASSERT_EQ(mixer.history().size(), 2u);
    const AudioPlayRecord& first = mixer.history()[0];
    EXPECT_EQ(first.clip, "sounds/pistol");
    EXPECT_EQ(first.object, "Speaker");
    EXPECT_EQ(first.position, Vector3(3, 0, 4));
    EXPECT_FALSE(first.oneShot);
    EXPECT_EQ(mixer.history()[1].clip, "sounds/explosion");
    EXPECT_TRUE(mixer.history()[1].oneShot);
}

TEST_F(AudioMixerTest, PlayOnAwakeAndDisableAndDestroy) {
    GameObject* o = world.CreateObject("Radio");
    // The object is inactive while the component is added, so the clip can be set before
    // playOnAwake takes effect.
    o->SetActive(false);
    auto* s = o->AddComponent<AudioSource>();
    s->clip = Constant(0.5f, 44100);
    o->SetActive(true);
    EXPECT_TRUE(s->isPlaying()) << "playOnAwake starts it when enabled";
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    s->SetEnabled(true);
    s->PlayOneShot(s->clip);
    world.Destroy(o);
    // The destroyed object's voices are checked only after a frame has passed.
    world.Advance(0.02f);
    EXPECT_EQ(mixer.voiceCount(), 0) << "a destroyed source's voices end";
}

TEST_F(AudioMixerTest, VoiceLimitDropsTheOldestOneShot) {
    AudioSource* s = Source({0, 0, 0}, 0.0f);
    s->clip = Constant(0.1f, 44100, 44100, "music");
    s->Play();
    // With the main clip this starts kMaxVoices + 11 voices, so 11 one-shots have to go. No time
    // passes and the clips last a second, so none ends by itself. The main clip is the oldest
    // voice of all, yet it is spared.
    for (int i = 0; i < AudioMixer::kMaxVoices + 10; ++i) s->PlayOneShot(Constant(0.1f, 44100));
    EXPECT_EQ(mixer.voiceCount(), AudioMixer::kMaxVoices);
    EXPECT_TRUE(s->isPlaying()) << "the main clip is kept";
}
