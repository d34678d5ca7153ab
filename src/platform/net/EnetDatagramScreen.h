#pragma once
// Checks a raw UDP datagram before ENet parses it. The ENet shipped with Debian (1.3.17)
// trusts parts of a fragment command that later releases check, so every datagram is
// walked command by command, as ENet will walk it, and refused when a command is
// truncated or unknown, a payload runs past the datagram or exceeds the packet size limit,
// or a fragment is inconsistent: length 0, count 0 or above ENet's maximum, number not
// below the count, total length below the count or above the limit, offset plus length
// past the total. Compressed datagrams are refused too (this transport never compresses).
// Pure function of its input, for the intercept hook and for fuzzing.

#include <cstddef>
#include <cstdint>
#include <span>

struct EnetScreenResult {
    bool accepted = false;
    const char* reason = "";          // why it was refused (static text)
    std::uint16_t peerId = 0;         // the header's peer id, flags and session removed
    bool hasConnect = false;          // holds a CONNECT command (the first one's fields follow)
    std::uint32_t connectId = 0;      // as ENet stores it (the wire bytes, unconverted)
    std::uint32_t connectData = 0;    // the user data of the connect, in host byte order
};

class EnetDatagramScreen {
public:
    static constexpr std::uint16_t kNoPeer = 0xFFF;  // the peer id of a connect

    static EnetScreenResult Check(std::span<const std::uint8_t> datagram, std::size_t maxPacketSize);
};
