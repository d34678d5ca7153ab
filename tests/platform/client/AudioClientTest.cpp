// The SDL audio device module on SDL's dummy driver: the main thread mixes ahead and the
// mixer's voices advance with what was handed to the device, not with the frame time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "XvfbDisplay.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/client/AudioClientModule.h"
#include "platform/client/ClientApp.h"
#include "platform/scene/World.h"

TEST(AudioClientTest, DeviceMixesAheadOfTheFrame) {
    std::string reason;
    if (!XvfbDisplay::Ensure(reason)) GTEST_SKIP() << reason;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    World world;
    world.MakeCurrent();
    auto* source = world.CreateObject("Engine")->AddComponent<AudioSource>();
    source->clip = AudioClip::Load("sounds/engine_loop");
    ASSERT_NE(source->clip, nullptr);
    source->loop = true;
    source->Play();
    {
        ClientOptions options;
        options.width = 64;
        options.height = 64;
        ClientApp app(world, options);
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(app.RunFrame());  // one frame of 1/60 s on the manual clock
        EXPECT_GE(source->time(), AudioClientModule::kQueueSeconds - 0.01) << "the queue was filled ahead";
        EXPECT_TRUE(source->isPlaying());
        app.Stop();
    }
    unsetenv("SDL_AUDIODRIVER");
    const float stopped = source->time();
    world.Advance(0.5f);
    EXPECT_GT(source->time(), stopped) << "without the device, the frame advances the voices again";
}
