#pragma once
// A sound emitter on an object. Play() starts its clip (restarting it), PlayOneShot()
// overlays another sound without touching the main one, Stop() ends both. With
// spatialBlend above 0 the sound comes from the object: it fades with the distance to the
// active AudioListener (rolloffMode between minDistance and maxDistance, silent beyond) and
// pans to the side it comes from. Disabling the component stops it; playOnAwake starts the
// clip whenever the component is enabled.
//
// Headless programs mix nothing, but keep every play in the mixer's history (what played,
// where, how loud), and voices still end when their clip would.

#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class AudioClip;

enum class AudioRolloff { Logarithmic, Linear };

class AudioSource : public Component {
public:
    std::shared_ptr<const AudioClip> clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0.0f;  // 0: 2D, 1: fully 3D
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    AudioRolloff rolloffMode = AudioRolloff::Logarithmic;

    void Play();
    void Stop();
    void PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale = 1.0f);
    // The main clip is playing (one-shots do not count).
    bool isPlaying() const;
    // Seconds into the main clip.
    float time() const;

    // A one-shot 3D sound at a point, without a source object (explosions, impacts).
    static void PlayClipAtPoint(std::shared_ptr<const AudioClip> clip, const Vector3& position, float volume = 1.0f);

protected:
    void OnEnable() override;
    void OnDisable() override;
};
