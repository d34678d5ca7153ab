/*
 * Keeps one traffic provider per world, in that world's statics; reading while none is set yields
 * a default sample, whose running flag is false.
 */
#include "platform/net/NetworkTrafficSource.h"

#include "platform/scene/World.h"

namespace {
struct TrafficState {
    NetworkTrafficSource::Provider provider;
};
}  // namespace

void NetworkTrafficSource::Set(Provider provider) { World::Current().Statics<TrafficState>().provider = std::move(provider); }

NetworkTrafficSample NetworkTrafficSource::Read() {
    auto& provider = World::Current().Statics<TrafficState>().provider;
    return provider ? provider() : NetworkTrafficSample{};
}
