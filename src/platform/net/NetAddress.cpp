/*
 * Converts between NetAddress and its text form. Resolve() splits off and checks an optional port
 * before it asks ENet for the host, so a bad port costs no lookup.
 */
#include "platform/net/NetAddress.h"

#include <charconv>

#include <enet/enet.h>

#include "platform/net/EnetLibrary.h"

std::string NetAddress::ToString() const {
    std::string text;
    text.reserve(21);
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((ipv4 >> shift) & 0xFFu);
        text += shift == 0 ? ':' : '.';
    }
    text += std::to_string(port);
    return text;
}

std::optional<NetAddress> NetAddress::Resolve(std::string_view hostAndPort, std::uint16_t defaultPort) {
    std::string_view host = hostAndPort;
    std::uint16_t port = defaultPort;
    if (const auto colon = hostAndPort.rfind(':'); colon != std::string_view::npos) {
        host = hostAndPort.substr(0, colon);
        const std::string_view portText = hostAndPort.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The number must fill the whole text after the colon: "80x", an empty port, 0 and 70000
        // are refused.
        if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535)
            return std::nullopt;
        port = static_cast<std::uint16_t>(value);
    }
    if (host.empty() || host.size() > 253) return std::nullopt;
    EnetLibrary::Initialize();
    // ENet needs a terminated string, which a string_view does not promise.
    const std::string hostText(host);
    ENetAddress address{};
    // The numeric form is tried first, so a dotted quad needs no name lookup.
    if (enet_address_set_host_ip(&address, hostText.c_str()) != 0 &&
        enet_address_set_host(&address, hostText.c_str()) != 0)
        return std::nullopt;
    return NetAddress{ENET_NET_TO_HOST_32(address.host), port};
}
