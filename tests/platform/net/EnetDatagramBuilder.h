#pragma once
// Builds raw ENet datagrams (big-endian, as ENet's wire is) for the tests that throw
// malformed traffic at the screen and at a running server.

#include <cstdint>
#include <vector>

#include <enet/protocol.h>

struct EnetDatagram {
    std::vector<std::uint8_t> bytes;

    EnetDatagram& U8(unsigned v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    EnetDatagram& U16(unsigned v) { return U8(v >> 8).U8(v); }
    EnetDatagram& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    EnetDatagram& Fill(std::size_t n, unsigned v = 0) {
        bytes.insert(bytes.end(), n, static_cast<std::uint8_t>(v));
        return *this;
    }

    static EnetDatagram Header(unsigned peer = 0, bool sentTime = true) {
        EnetDatagram d;
        d.U16(peer | (sentTime ? ENET_PROTOCOL_HEADER_FLAG_SENT_TIME : 0));
        if (sentTime) d.U16(1234);
        return d;
    }
    EnetDatagram& Command(unsigned number, unsigned channel = 0) {
        return U8(number | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE).U8(channel).U16(1);
    }
    EnetDatagram& Reliable(unsigned length, std::size_t payload) {
        Command(ENET_PROTOCOL_COMMAND_SEND_RELIABLE).U16(length);
        return Fill(payload, 0xAA);
    }
    EnetDatagram& Fragment(unsigned length, std::uint32_t count, std::uint32_t number, std::uint32_t total,
                           std::uint32_t offset, std::size_t payload,
                           unsigned command = ENET_PROTOCOL_COMMAND_SEND_FRAGMENT) {
        Command(command).U16(1).U16(length).U32(count).U32(number).U32(total).U32(offset);
        return Fill(payload, 0xBB);
    }
    // A CONNECT as ENet sends it, with the given connect id (wire bytes) and user data.
    EnetDatagram& Connect(std::uint32_t data, std::uint32_t connectId = 0x11223344) {
        Command(ENET_PROTOCOL_COMMAND_CONNECT, 0xFF);
        U16(0).U8(0xFF).U8(0xFF).U32(1400).U32(65536).U32(2).U32(0).U32(0).U32(5000).U32(2).U32(2);
        U32(connectId);
        return U32(data);
    }
};
