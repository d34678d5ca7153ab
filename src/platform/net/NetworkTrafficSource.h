#pragma once
// Where the traffic meter reads the transport's cumulative outgoing byte counters. The
// session layer installs a provider for its world when its transport starts; without one
// the transport counts as not running.

#include <cstdint>
#include <functional>

struct NetworkTrafficSample {
    bool running = false;
    std::uint64_t payloadBytes = 0;  // user payload sent since the transport started
    std::uint64_t totalBytes = 0;    // including protocol overhead
};

class NetworkTrafficSource {
public:
    using Provider = std::function<NetworkTrafficSample()>;
    static void Set(Provider provider);  // for the current world; empty to remove
    static NetworkTrafficSample Read();
};
