/*
 * Plays clips as voices and mixes them into interleaved stereo floats. Play, PlayOneShot and
 * PlayAt each build a voice, hand it to AddVoice, which enforces the voice limit, and log it in
 * the history. Mix then renders the voices and moves their positions; with no device attached,
 * Render calls Advance to move them by the same step without producing sound. GainsOf reads the
 * source afresh on each pass, so changes to volume, pitch or place affect sounds already playing.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"

namespace {

// One per world, holding a plain pointer: ownership of the mixer is handed to the world through
// AddSystem in Of.
struct MixerSlot {
    AudioMixer* mixer = nullptr;
};

// A pitch of 0 or below is raised to this, so playback slows down but does not stop or run
// backwards.
constexpr float kMinPitch = 0.05f;
constexpr float kMaxPitch = 4.0f;

}  // namespace

AudioMixer& AudioMixer::Of(World& world) {
    MixerSlot& slot = world.Statics<MixerSlot>();
    if (!slot.mixer) slot.mixer = world.AddSystem(std::make_unique<AudioMixer>(world));
    return *slot.mixer;
}

float AudioMixer::Attenuation(AudioRolloff rolloff, float distance, float minDistance, float maxDistance) {
    // With a minimum of 0 the logarithmic formula would give silence at every distance above 0.
    minDistance = std::max(minDistance, 1e-3f);
    if (!(distance > minDistance)) return 1.0f;  // also for NaN
    // Logarithmic rolloff is cut off here rather than faded out: with limits 1 and 500 it is still
    // 0.002 at 500 and 0 just beyond.
    if (distance > maxDistance) return 0.0f;
    if (rolloff == AudioRolloff::Linear)
        return maxDistance > minDistance ? 1.0f - (distance - minDistance) / (maxDistance - minDistance) : 0.0f;
    // With a minimum of 1, distance 4 gives 0.25. Linear rolloff from 1 to 11 gives 0.5 at
    // distance 6.
    return minDistance / distance;
}

// ---- Voices ----

void AudioMixer::Record(const AudioClip& clip, const GameObject* object, const Vector3& position, float volume,
                        bool oneShot, bool loop) {
    AudioPlayRecord r;
    // Names are copied instead of keeping pointers, so a record stays readable after its clip or
    // object is gone.
    r.clip = clip.name;
    r.object = object ? object->name() : std::string();
    r.position = position;
    r.volume = volume;
    r.oneShot = oneShot;
    r.loop = loop;
    r.time = world_.time();
    history_.push_back(std::move(r));
    while (history_.size() > kMaxHistory) history_.pop_front();
}

void AudioMixer::AddVoice(Voice v) {
    // Finished voices go first, so they neither count towards the limit nor push out one that is
    // still sounding.
    std::erase_if(voices_, [&](const Voice& o) { return !VoiceAlive(o); });
    if (static_cast<int>(voices_.size()) >= kMaxVoices) {
        // The oldest one-shot makes room; failing that, the oldest voice.
        auto oldest = std::min_element(voices_.begin(), voices_.end(), [](const Voice& a, const Voice& b) {
            // One-shots sort before main voices, then by age: with a main voice of serial 3 and
            // one-shots 5 and 9, number 5 is dropped.
            if (a.main != b.main) return !a.main;
            return a.serial < b.serial;
        });
        voices_.erase(oldest);
    }
    v.serial = nextSerial_++;
    voices_.push_back(std::move(v));
}

void AudioMixer::Play(AudioSource& source) {
    if (!source.clip) return;
    // A source has at most one main voice, so playing again restarts it, while its one-shots ring
    // on.
    std::erase_if(voices_, [&](const Voice& v) { return v.main && v.source.Get() == &source; });
    Voice v;
    v.clip = source.clip;
    v.source.Reset(&source);
    v.hasSource = true;
    v.main = true;
    AddVoice(std::move(v));
    Record(*source.clip, &source.gameObject(), source.transform().position(), source.volume, false, source.loop);
}

// The voice follows the source's position, volume and pitch but is not a main voice, so it ignores
// loop and does not count for IsPlaying or TimeOf.
void AudioMixer::PlayOneShot(AudioSource& source, std::shared_ptr<const AudioClip> clip, float volumeScale) {
    if (!clip) return;
    Voice v;
    v.clip = clip;
    v.source.Reset(&source);
    v.hasSource = true;
    v.volume = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 1.0f;
    AddVoice(std::move(v));
    Record(*clip, &source.gameObject(), source.transform().position(), source.volume * volumeScale, true, false);
}

// No source is attached: the sound stays at the given point and uses the default distances and
// rolloff in GainsOf.
void AudioMixer::PlayAt(std::shared_ptr<const AudioClip> clip, const Vector3& position, float volume) {
    if (!clip) return;
    Voice v;
    v.clip = clip;
    v.volume = std::isfinite(volume) ? std::max(0.0f, volume) : 1.0f;
    v.point = position;
    AddVoice(std::move(v));
    Record(*clip, nullptr, position, volume, true, false);
}

// Removes the source's one-shots along with its main voice.
void AudioMixer::Stop(const AudioSource& source) {
    std::erase_if(voices_, [&](const Voice& v) { return v.hasSource && v.source.Get() == &source; });
}

bool AudioMixer::VoiceAlive(const Voice& v) const {
    // Mix and Advance rely on this test: an empty clip would make them take a remainder by 0 or
    // read outside the data.
    if (!v.clip || v.clip->samples() == 0) return false;
    if (v.hasSource && !v.source) return false;  // the source was destroyed
    // A looping main voice may stand at or past the end, since Mix wraps it only when the next
    // frame is needed.
    return v.position < static_cast<double>(v.clip->samples()) || (v.main && v.source && v.source->loop);
}

bool AudioMixer::IsPlaying(const AudioSource& source) const {
    // VoiceAlive is asked as well because an ended voice stays in the list until the next
    // clean-up.
    for (const Voice& v : voices_)
        if (v.main && v.source.Get() == &source && VoiceAlive(v)) return true;
    return false;
}

float AudioMixer::TimeOf(const AudioSource& source) const {
    for (const Voice& v : voices_)
        if (v.main && v.source.Get() == &source && v.clip->frequency > 0)
            return static_cast<float>(v.position / v.clip->frequency);
    return 0.0f;
}

int AudioMixer::voiceCount() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return VoiceAlive(v); }));
}

// ---- Listener ----

void AudioMixer::AddListener(AudioListener& listener) {
    // Removing first prevents duplicates and moves a listener that is enabled again to the end,
    // where it takes precedence.
    RemoveListener(listener);
    listeners_.emplace_back(&listener);
}

void AudioMixer::RemoveListener(AudioListener& listener) {
    std::erase_if(listeners_, [&](const Ref<AudioListener>& l) { return !l || l.Get() == &listener; });
}

AudioListener* AudioMixer::listener() const {
    // The decrement sits in the condition so the unsigned index counts down to 0 without wrapping,
    // also for an empty list.
    for (size_t i = listeners_.size(); i-- > 0;)
        if (AudioListener* l = listeners_[i].Get(); l && l->isActiveAndEnabled()) return l;
    return nullptr;
}

// ---- Mixing ----

AudioMixer::Gains AudioMixer::GainsOf(const Voice& v, const Vector3& ear, const Vector3& earRight, bool hasEar) const {
    Gains g;
    float volume = v.volume;
    float pitch = 1.0f;
    float blend = 1.0f;  // PlayAt sounds are fully 3D
    float minD = 1.0f, maxD = 500.0f;
    AudioRolloff rolloff = AudioRolloff::Logarithmic;
    Vector3 at = v.point;
    if (v.hasSource) {
        const AudioSource* s = v.source.Get();
        if (!s) return g;
        volume *= s->mute ? 0.0f : s->volume;
        pitch = s->pitch;
        blend = Math::Clamp01(s->spatialBlend);
        minD = s->minDistance;
        maxD = s->maxDistance;
        rolloff = s->rolloffMode;
        at = s->transform().position();
        g.loop = v.main && s->loop;
    }
    // A single NaN would otherwise spread into every voice summed into the same output samples.
    if (!std::isfinite(volume)) volume = 0;
    if (!std::isfinite(pitch)) pitch = 1;
    pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    float gain = std::max(0.0f, volume) * masterVolume;
    float pan = 0.0f;
    // Without a listener, distance and direction are ignored, and sounds play centred at their own
    // volume.
    if (blend > 0 && hasEar) {
        const Vector3 offset = at - ear;
        const float distance = Math::Magnitude(offset);
        // Blend moves the gain between 1 and the attenuation: attenuation 0.25 at blend 0.5 gives
        // 0.625.
        gain *= 1.0f + (Attenuation(rolloff, distance, minD, maxD) - 1.0f) * blend;
        // Closer than this the direction is meaningless and the division could be by 0, so the
        // sound stays centred.
        if (distance > 1e-4f) pan = Math::Dot(offset / distance, earRight) * blend;
    }
    // Balance panning: the centre keeps full level on both sides, as 2D sounds do.
    g.left = gain * std::min(1.0f, 1.0f - pan);
    // A pan of 0.5 gives left 0.5 and right 1; only the far side is lowered.
    g.right = gain * std::min(1.0f, 1.0f + pan);
    // Clip frames per output frame: a 22050 Hz clip at pitch 1 into 44100 Hz output steps by 0.5.
    g.step = static_cast<float>(v.clip->frequency) * pitch / static_cast<float>(std::max(1, outputRate));
    return g;
}

// Overwrites out, which must have room for two floats per frame.
void AudioMixer::Mix(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::fill(out, out + 2 * frames, 0.0f);
    const AudioListener* ear = listener();
    const Vector3 earPos = ear ? ear->transform().position() : Vector3(0);
    const Vector3 earRight = ear ? ear->transform().right() : Math::Right;
    constexpr float kScale = 1.0f / 32768.0f;
    for (Voice& v : voices_) {
        if (!VoiceAlive(v)) continue;
        const Gains g = GainsOf(v, earPos, earRight, ear != nullptr);
        const AudioClip& clip = *v.clip;
        const int count = clip.samples();
        const int ch = clip.channels;
        const std::int16_t* data = clip.data.data();
        double pos = v.position;
        for (int i = 0; i < frames; ++i) {
            if (pos >= count) {
                if (!g.loop) break;
                // The remainder, unlike a single subtraction, also copes with a step longer than
                // the whole clip.
                pos = std::fmod(pos, static_cast<double>(count));
            }
            const int i0 = static_cast<int>(pos);
            // The last frame blends into the first when looping, for a seamless join; otherwise it
            // is held, so nothing past the data is read.
            const int i1 = i0 + 1 < count ? i0 + 1 : (g.loop ? 0 : i0);
            // Position 10.25 mixes three quarters of frame 10 with one quarter of frame 11.
            const float t = static_cast<float>(pos - i0);
            float l, r;
            if (ch == 1) {
                l = r = (data[i0] + (data[i1] - data[i0]) * t) * kScale;
            } else {
                l = (data[2 * i0] + (data[2 * i1] - data[2 * i0]) * t) * kScale;
                r = (data[2 * i0 + 1] + (data[2 * i1 + 1] - data[2 * i0 + 1]) * t) * kScale;
            }
            out[2 * i] += l * g.left;
            out[2 * i + 1] += r * g.right;
            pos += g.step;
        }
        v.position = pos;
    }
    // Limiting waits until all voices are summed: 0.8 and 0.7 together are cut to 1, while
    // opposite signs may still cancel.
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    std::erase_if(voices_, [&](const Voice& v) { return !VoiceAlive(v); });
}

void AudioMixer::Advance(float seconds) {
    // Written this way round so that NaN is turned away too.
    if (!(seconds > 0)) return;
    const AudioListener* ear = listener();
    const Vector3 earPos = ear ? ear->transform().position() : Vector3(0);
    const Vector3 earRight = ear ? ear->transform().right() : Math::Right;
    for (Voice& v : voices_) {
        if (!VoiceAlive(v)) continue;
        const Gains g = GainsOf(v, earPos, earRight, ear != nullptr);
        // At 44100 Hz output and step 0.5, a tenth of a second moves 2205 frames, which is a tenth
        // of a second of a 22050 Hz clip.
        v.position += static_cast<double>(seconds) * outputRate * g.step;
        if (g.loop && v.position >= v.clip->samples()) v.position = std::fmod(v.position, v.clip->samples());
    }
    std::erase_if(voices_, [&](const Voice& v) { return !VoiceAlive(v); });
}

void AudioMixer::Render(World& world) {
    // With a device attached the positions are left to Mix; advancing here as well would move each
    // voice twice.
    if (!deviceAttached_) Advance(world.deltaTime());
}
