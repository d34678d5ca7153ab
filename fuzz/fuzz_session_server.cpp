// Fuzzes the server's decoding of client messages (ready, player requests, commands with
// their parameters, custom messages) on a host's own connection, which is never kicked,
// so every input reaches the decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzSessionTypes.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {
struct Host {
    World world;
    NetworkManager* manager = nullptr;
    Host() {
        Log::SetLevel(LogLevel::Silent);
        RegisterFuzzTypes();
        world.MakeCurrent();
        world.Templates().Add("fuzz/Crate", kFuzzCrateTemplate);
        manager = world.CreateObject("Network")->AddComponent<NetworkManager>();
        manager->networkPort = 0;
        manager->spawnPrefabs = {{"fuzz/Crate"}};
        manager->StartHost();
        for (int i = 0; i < 5; ++i) world.Advance(0.02f);
        for (int i = 0; i < 3; ++i) manager->Spawn(world.Instantiate("fuzz/Crate"), i == 0 ? 0 : -1);
        manager->RegisterServerHandler(7, [](ConnectionId, NetReader& r) { (void)r.ReadString(64, "text"); });
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Host host;
    WorldScope scope(host.world);
    host.manager->DeliverFromClient(kLocalConnectionId, std::span<const std::uint8_t>(data, size));
    host.world.Advance(0.02f);
    return 0;
}
