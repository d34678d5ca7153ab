#include "platform/client/AudioClientModule.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/audio/AudioMixer.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"

KORVO_CLIENT_MODULE(AudioClientModule);

namespace {

// SDL tries its drivers in turn, and on a host without any sound (a test machine, a
// container) the ALSA library prints each failure to standard error. Try only when some
// output could exist: sound hardware, a sound server, or a driver chosen explicitly.
bool SoundOutputPossible() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    if (fs::exists("/dev/snd", ec)) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path dir(runtime);
        if (fs::exists(dir / "pulse" / "native", ec) || fs::exists(dir / "pipewire-0", ec)) return true;
    }
    return false;
}

}  // namespace

void AudioClientModule::Init(World& world, ClientContext&) {
    if (!SoundOutputPossible()) {
        Log::Info("Audio: no sound device or server here; the game runs silent");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Audio: no sound: ") + SDL_GetError());
        return;
    }
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // SDL converts format and channels for the device; only the rate is taken from it.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        Log::Warning(std::string("Audio: no output device: ") + SDL_GetError());
        return;
    }
    rate_ = have.freq > 0 ? have.freq : 44100;
    AudioMixer& mixer = AudioMixer::Of(world);
    mixer.outputRate = rate_;
    mixer.SetDeviceAttached(true);
    SDL_PauseAudioDevice(device_, 0);
    Log::Info("Audio: playing through '" + std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") +
              "' at " + std::to_string(rate_) + " Hz");
}

void AudioClientModule::Pump(World& world) {
    if (device_ == 0) return;
    const Uint32 queuedFrames = SDL_GetQueuedAudioSize(device_) / (2 * sizeof(float));
    const auto target = static_cast<Uint32>(rate_ * kQueueSeconds);
    if (queuedFrames >= target) return;
    const int frames = static_cast<int>(target - queuedFrames);
    buffer_.resize(static_cast<size_t>(frames) * 2);
    AudioMixer::Of(world).Mix(buffer_.data(), frames);
    if (SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(buffer_.size() * sizeof(float))) != 0)
        Log::ErrorOnce("Audio.queue", std::string("Audio: cannot queue sound: ") + SDL_GetError());
}

void AudioClientModule::Shutdown(World& world) {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        AudioMixer::Of(world).SetDeviceAttached(false);
    }
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
}
