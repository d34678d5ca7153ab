#pragma once
// The sounds playing in one world and their mix. Voices start from AudioSource plays; Mix()
// renders them into interleaved stereo float frames at outputRate, advancing each voice,
// with volume, pitch, loop, 3D attenuation by distance to the listener and panning. The
// client's audio device calls Mix() on the main thread each frame; without a device the
// mixer advances voices by the frame time instead (so one-shots still end and isPlaying
// turns false). Every play is recorded in history() for tests and tools.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/math/Math.h"
#include "platform/scene/Object.h"
#include "platform/scene/WorldSystem.h"

class AudioClip;
class AudioListener;
class World;

struct AudioPlayRecord {
    std::string clip;
    std::string object;  // "" for PlayClipAtPoint
    Vector3 position{0, 0, 0};
    float volume = 1.0f;
    bool oneShot = false;
    bool loop = false;
    double time = 0.0;  // world time
};

class AudioMixer : public WorldSystem {
public:
    static constexpr int kMaxVoices = 64;
    static constexpr size_t kMaxHistory = 256;

    static AudioMixer& Of(World& world);
    explicit AudioMixer(World& world) : world_(world) {}

    int outputRate = 44100;
    float masterVolume = 1.0f;

    // Voices.
    void Play(AudioSource& source);
    void PlayOneShot(AudioSource& source, std::shared_ptr<const AudioClip> clip, float volumeScale);
    void PlayAt(std::shared_ptr<const AudioClip> clip, const Vector3& position, float volume);
    void Stop(const AudioSource& source);
    bool IsPlaying(const AudioSource& source) const;
    float TimeOf(const AudioSource& source) const;
    int voiceCount() const;  // voices still sounding

    // Mixes `frames` stereo frames into `out` (2 * frames floats, overwritten), advancing voices.
    void Mix(float* out, int frames);
    // Advances voices by `seconds` without output (no device).
    void Advance(float seconds);
    // A device calls Mix(); the frame no longer advances voices by itself.
    void SetDeviceAttached(bool attached) { deviceAttached_ = attached; }

    // Gain of a 3D sound at `distance` (1 at or inside minDistance, 0 beyond maxDistance).
    static float Attenuation(AudioRolloff rolloff, float distance, float minDistance, float maxDistance);

    const std::deque<AudioPlayRecord>& history() const { return history_; }
    void ClearHistory() { history_.clear(); }

    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    AudioListener* listener() const;

    int Order() const override { return 900; }
    void Render(World& world) override;

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        Ref<AudioSource> source;
        bool hasSource = false;
        bool main = false;  // the source's Play() clip, not a one-shot
        double position = 0.0;  // in clip frames
        float volume = 1.0f;    // one-shot scale, or PlayAt volume
        Vector3 point{0, 0, 0};  // PlayAt
        std::uint64_t serial = 0;
    };
    struct Gains {
        float left = 0, right = 0, step = 1;
        bool loop = false;
    };

    bool VoiceAlive(const Voice& v) const;
    Gains GainsOf(const Voice& v, const Vector3& ear, const Vector3& earRight, bool hasEar) const;
    void AddVoice(Voice v);
    void Record(const AudioClip& clip, const GameObject* object, const Vector3& position, float volume, bool oneShot,
                bool loop);

    World& world_;
    std::vector<Voice> voices_;
    std::deque<AudioPlayRecord> history_;
    std::vector<Ref<AudioListener>> listeners_;
    std::uint64_t nextSerial_ = 1;
    bool deviceAttached_ = false;
};
