#pragma once
// Plays the world's mix through the SDL audio device. The game stays single-threaded: each
// frame the main thread mixes enough sound to keep about 100 ms queued and hands it to SDL
// with SDL_QueueAudio; SDL's own audio thread only drains that queue. Without a device
// (none present, or a headless display) the game runs silent and the mixer advances by the
// frame time as in headless programs.

#include <vector>

#include "platform/client/ClientHooks.h"

class AudioClientModule : public ClientModule {
public:
    static constexpr double kQueueSeconds = 0.1;

    void Init(World& world, ClientContext& context) override;
    void BeforeFrame(World& world) override { Pump(world); }
    void DrawUi(World& world) override { Pump(world); }  // after the frame: its new sounds go out at once
    void Shutdown(World& world) override;

private:
    void Pump(World& world);

    unsigned device_ = 0;
    int rate_ = 44100;
    bool started_ = false;
    std::vector<float> buffer_;
};
