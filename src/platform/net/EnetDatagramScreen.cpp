/*
 * Walks a raw ENet datagram from its header through each command and decides whether its structure
 * holds together, without changing it. Check reads the header, then steps from command to command
 * by the fixed size from CommandSize plus the payload length the command states. The first rule
 * broken ends the walk with a reason from Refuse; acceptance needs the walk to end exactly at the
 * datagram's last byte. An accepted result also carries the peer id and the first connect
 * request's id and data.
 */
#include "platform/net/EnetDatagramScreen.h"

#include <cstddef>
#include <cstring>

#include <enet/protocol.h>

namespace {

// ENet's wire is big-endian.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
// Widening each byte before the shift keeps a first byte of 0x80 or more from overflowing a signed
// int.
std::uint32_t Get32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Sizes of the fixed part only, without payload; ENet packs these structs, so sizeof matches the
// wire. Returns 0 for a number it does not know.
std::size_t CommandSize(unsigned command) {
    switch (command) {
        case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: return sizeof(ENetProtocolAcknowledge);
        case ENET_PROTOCOL_COMMAND_CONNECT: return sizeof(ENetProtocolConnect);
        case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT: return sizeof(ENetProtocolVerifyConnect);
        case ENET_PROTOCOL_COMMAND_DISCONNECT: return sizeof(ENetProtocolDisconnect);
        case ENET_PROTOCOL_COMMAND_PING: return sizeof(ENetProtocolPing);
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: return sizeof(ENetProtocolSendReliable);
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: return sizeof(ENetProtocolSendUnreliable);
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT: return sizeof(ENetProtocolSendFragment);
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: return sizeof(ENetProtocolSendUnsequenced);
        case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT: return sizeof(ENetProtocolBandwidthLimit);
        case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE: return sizeof(ENetProtocolThrottleConfigure);
        // Both fragment commands share one layout, so Check can read them in one case.
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: return sizeof(ENetProtocolSendFragment);
        default: return 0;
    }
}

// Starts from a new result, so a peer id or connect data already read is not passed on with a
// refusal.
EnetScreenResult Refuse(const char* reason) {
    EnetScreenResult r;
    r.reason = reason;
    return r;
}

}  // namespace

EnetScreenResult EnetDatagramScreen::Check(std::span<const std::uint8_t> datagram, std::size_t maxPacketSize) {
    const std::uint8_t* data = datagram.data();
    const std::size_t size = datagram.size();
    // The sent time is optional and comes last, so the shortest header is just the 2 bytes of the
    // peer field.
    constexpr std::size_t kShortHeader = offsetof(ENetProtocolHeader, sentTime);
    if (size < kShortHeader) return Refuse("truncated header");

    EnetScreenResult result;
    const std::uint16_t rawPeer = Get16(data);
    const std::uint16_t flags = rawPeer & ENET_PROTOCOL_HEADER_FLAG_MASK;
    // The peer field also holds flag and session bits: 0x9005 is the sent-time flag, session 1 and
    // peer 5.
    result.peerId = rawPeer & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return Refuse("compressed datagram");
    const std::size_t headerSize =
        (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : kShortHeader;
    if (size < headerSize) return Refuse("truncated header");
    if (size == headerSize) return Refuse("no commands");

    std::size_t at = headerSize;
    while (at < size) {
        // Here at is below size, so the subtraction cannot wrap; the check must precede the read
        // of command[0].
        if (size - at < sizeof(ENetProtocolCommandHeader)) return Refuse("truncated command");
        const std::uint8_t* command = data + at;
        // The high bits are command flags: 0x86 is command 6, a reliable send, with the
        // acknowledge flag.
        const unsigned number = command[0] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t commandSize = CommandSize(number);
        // A size of 0 would also leave the walk standing still on the same byte.
        if (commandSize == 0) return Refuse("unknown command");
        if (size - at < commandSize) return Refuse("truncated command");

        std::size_t payload = 0;
        switch (number) {
            case ENET_PROTOCOL_COMMAND_CONNECT:
                // Only the first connect is recorded; later ones are still checked for size.
                if (!result.hasConnect) {
                    result.hasConnect = true;
                    // The id is copied in wire byte order, as ENet itself keeps it, while the data
                    // below is converted. memcpy works at any alignment.
                    std::memcpy(&result.connectId, command + offsetof(ENetProtocolConnect, connectID), 4);
                    result.connectData = Get32(command + offsetof(ENetProtocolConnect, data));
                }
                break;
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                payload = Get16(command + offsetof(ENetProtocolSendReliable, dataLength));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                payload = Get16(command + offsetof(ENetProtocolSendUnreliable, dataLength));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                payload = Get16(command + offsetof(ENetProtocolSendUnsequenced, dataLength));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
                const std::uint32_t length = Get16(command + offsetof(ENetProtocolSendFragment, dataLength));
                const std::uint32_t count = Get32(command + offsetof(ENetProtocolSendFragment, fragmentCount));
                const std::uint32_t index = Get32(command + offsetof(ENetProtocolSendFragment, fragmentNumber));
                const std::uint32_t total = Get32(command + offsetof(ENetProtocolSendFragment, totalLength));
                const std::uint32_t offset = Get32(command + offsetof(ENetProtocolSendFragment, fragmentOffset));
                if (length == 0) return Refuse("fragment of length 0");
                if (count == 0) return Refuse("fragment count 0");
                if (count > ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT) return Refuse("fragment count too large");
                if (index >= count) return Refuse("fragment number beyond count");
                // Each fragment carries at least one byte, so 3 bytes cannot make 4 fragments.
                if (total < count) return Refuse("fragment total length below count");
                if (total > maxPacketSize) return Refuse("fragment total length too large");
                // The sum is taken in 64 bits: offset 0xFFFFFFFF plus length 2 would wrap to 1 in
                // 32 bits and pass.
                if (std::uint64_t(offset) + length > total) return Refuse("fragment past total length");
                payload = length;
                break;
            }
            default: break;
        }
        // Fragments already meet this through their total length, so it matters for the plain
        // sends.
        if (payload > maxPacketSize) return Refuse("payload too large");
        at += commandSize;
        // The stated length must fit in what is left. With at = 4, a 6-byte reliable send stating
        // 10 bytes needs a datagram of at least 20.
        if (size - at < payload) return Refuse("payload past datagram");
        at += payload;
    }
    result.accepted = true;
    return result;
}
