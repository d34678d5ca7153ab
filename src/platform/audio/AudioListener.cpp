/*
 * Registers the listener with its world's mixer while enabled, so enabling order decides which one
 * is heard.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioMixer.h"
#include "platform/scene/World.h"

KORVO_COMPONENT(AudioListener, Base<Component>())

void AudioListener::OnEnable() { AudioMixer::Of(world()).AddListener(*this); }

void AudioListener::OnDisable() { AudioMixer::Of(world()).RemoveListener(*this); }
