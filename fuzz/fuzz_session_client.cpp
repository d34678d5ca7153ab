// Fuzzes a client's decoding of server messages: scene changes, spawns with their full
// state, field updates (the field decoder), calls, player and authority changes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzSessionTypes.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {
struct Client {
    World world;
    NetworkManager* manager = nullptr;
    Client() {
        Log::SetLevel(LogLevel::Silent);
        RegisterFuzzTypes();
        world.MakeCurrent();
        world.Templates().Add("fuzz/Crate", kFuzzCrateTemplate);
        manager = world.CreateObject("Network")->AddComponent<NetworkManager>();
        manager->networkAddress = "127.0.0.1";
        manager->networkPort = 9;  // nobody answers: the decoder is fed directly
        manager->spawnPrefabs = {{"fuzz/Crate"}};
        manager->StartClient();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Client client;
    WorldScope scope(client.world);
    if (!client.manager->isClientActive()) client.manager->StartClient();
    client.manager->DeliverFromServer(std::span<const std::uint8_t>(data, size));
    client.world.Advance(0.02f);
    return 0;
}
