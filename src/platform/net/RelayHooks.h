#pragma once
// What the relay's client side needs from a transport: the transport's own UDP socket, used
// outside ENet. `send` is NetTransport::SendRawDatagram; `setHandler` its
// SetRawDatagramHandler, which hands over every incoming datagram that begins with "KRLY"
// (an empty handler detaches; the handler answers false for a datagram it drops). Tests
// pass plain UDP sockets or bare ENet hosts instead.

#include <cstdint>
#include <functional>
#include <span>

#include "platform/net/NetAddress.h"

using RelayDatagramHandler = std::function<bool(const NetAddress& from, std::span<const std::uint8_t> bytes)>;

struct RelayHooks {
    std::function<void(const NetAddress& to, std::span<const std::uint8_t> bytes)> send;
    std::function<void(RelayDatagramHandler handler)> setHandler;
};
