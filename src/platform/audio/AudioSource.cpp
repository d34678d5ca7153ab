/*
 * Forwards an audio source's calls to the AudioMixer of its world and registers the component's
 * fields by name. The source holds only settings: whether it is playing and how far it has come
 * are asked from the mixer each time. The enable and disable hooks go through the same calls as a
 * program would.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioMixer.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"

KORVO_ENUM(AudioRolloff, {"Logarithmic", static_cast<int>(AudioRolloff::Logarithmic)},
           {"Linear", static_cast<int>(AudioRolloff::Linear)})

KORVO_COMPONENT(AudioSource, Base<Component>(), Field("clip", &AudioSource::clip), Field("volume", &AudioSource::volume),
                Field("pitch", &AudioSource::pitch), Field("loop", &AudioSource::loop),
                Field("playOnAwake", &AudioSource::playOnAwake), Field("mute", &AudioSource::mute),
                Field("spatialBlend", &AudioSource::spatialBlend), Field("minDistance", &AudioSource::minDistance),
                Field("maxDistance", &AudioSource::maxDistance), Field("rolloffMode", &AudioSource::rolloffMode))

void AudioSource::Play() {
    if (!clip) {
        // The key holds the object's name, so sources on differently named objects are reported
        // separately.
        Log::ErrorOnce("AudioSource.noclip." + gameObject().name(),
                       "AudioSource on '" + gameObject().name() + "': Play without a clip");
        return;
    }
    AudioMixer::Of(world()).Play(*this);
}

void AudioSource::Stop() { AudioMixer::Of(world()).Stop(*this); }

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale) {
    if (!shot) {
        Log::ErrorOnce("AudioSource.noshot." + gameObject().name(),
                       "AudioSource on '" + gameObject().name() + "': PlayOneShot without a clip");
        return;
    }
    AudioMixer::Of(world()).PlayOneShot(*this, std::move(shot), volumeScale);
}

bool AudioSource::isPlaying() const { return AudioMixer::Of(world()).IsPlaying(*this); }

float AudioSource::time() const { return AudioMixer::Of(world()).TimeOf(*this); }

void AudioSource::PlayClipAtPoint(std::shared_ptr<const AudioClip> clip, const Vector3& position, float volume) {
    // No object supplies a world here, so the current one is used; a null clip is dropped without
    // a log entry.
    if (clip) AudioMixer::Of(World::Current()).PlayAt(std::move(clip), position, volume);
}

void AudioSource::OnEnable() {
    // Testing the clip here keeps a source that has none from logging Play's error when it is
    // enabled.
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    AudioMixer::Of(world()).Stop(*this);
}
