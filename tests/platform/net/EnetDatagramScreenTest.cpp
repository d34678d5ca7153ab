/*
 * Feeds hand-built ENet datagrams to EnetDatagramScreen::Check and compares its verdict with what
 * each shape deserves. EnetDatagram writes the bytes field by field, so a length, count or offset
 * can disagree with the payload that follows it. The first test runs a table of good and broken
 * datagrams and matches the exact refusal text. The second reads back what an accepted CONNECT
 * reports, then cuts the same datagram short.
 */
#include <cstring>
#include <string>
#include <vector>

#include <enet/protocol.h>
#include <gtest/gtest.h>

#include "platform/net/EnetDatagramScreen.h"
#include "platform/net/EnetDatagramBuilder.h"

namespace {

// Passed to Check as the limit on a fragment's total length, 65536. One row asks for kMax + 1 and
// must be refused; the accepted fragments have totals of 300 and 10.
constexpr std::size_t kMax = 64 * 1024;

struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* refusal;  // nullptr: accepted
};

}  // namespace

TEST(EnetDatagramScreen, AcceptsWellFormedDatagramsAndRefusesEveryBadShape) {
    // Several fragment rows sit right at an edge. Offset 200 plus length 100 ends exactly at total
    // 300 and passes, while 95 + 10 = 105 overruns a total of 100. Offset 0xFFFFFFFA plus 10 would
    // wrap to 4 in 32-bit arithmetic and seem to fit, so the end has to be judged without
    // wrapping.
    const Case cases[] = {
        {"reliable", EnetDatagram::Header().Reliable(5, 5).bytes, nullptr},
        {"ack and ping without sent time",
         EnetDatagram::Header(3, false).Command(ENET_PROTOCOL_COMMAND_ACKNOWLEDGE).U16(1).U16(2).Command(ENET_PROTOCOL_COMMAND_PING).bytes,
         nullptr},
        {"whole fragment", EnetDatagram::Header().Fragment(100, 3, 2, 300, 200, 100).bytes, nullptr},
        {"unreliable fragment",
         EnetDatagram::Header().Fragment(10, 1, 0, 10, 0, 10, ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT).bytes, nullptr},
        {"empty", {}, "truncated header"},
        {"one byte", {0x00}, "truncated header"},
        {"sent-time header cut short", {0x80, 0x00, 0x12}, "truncated header"},
        {"header only", EnetDatagram::Header().bytes, "no commands"},
        {"compressed", EnetDatagram::Header(ENET_PROTOCOL_HEADER_FLAG_COMPRESSED).Reliable(1, 1).bytes, "compressed datagram"},
        {"command header cut short", EnetDatagram::Header().U8(ENET_PROTOCOL_COMMAND_PING).U8(0).bytes, "truncated command"},
        {"command body cut short", EnetDatagram::Header().Command(ENET_PROTOCOL_COMMAND_SEND_RELIABLE).U8(0).bytes,
         "truncated command"},
        {"command 0", EnetDatagram::Header().Command(0).bytes, "unknown command"},
        {"command 13", EnetDatagram::Header().Command(13).bytes, "unknown command"},
        {"payload past the datagram", EnetDatagram::Header().Reliable(50, 10).bytes, "payload past datagram"},
        {"second command truncated", EnetDatagram::Header().Reliable(2, 2).U8(ENET_PROTOCOL_COMMAND_PING).bytes,
         "truncated command"},
        {"fragment of length 0", EnetDatagram::Header().Fragment(0, 2, 0, 100, 0, 0).bytes, "fragment of length 0"},
        {"fragment count 0", EnetDatagram::Header().Fragment(10, 0, 0, 100, 0, 10).bytes, "fragment count 0"},
        {"fragment count above ENet's maximum", EnetDatagram::Header().Fragment(10, 2000000, 0, 100, 0, 10).bytes,
         "fragment count too large"},
        {"fragment number beyond count", EnetDatagram::Header().Fragment(10, 2, 2, 100, 0, 10).bytes,
         "fragment number beyond count"},
        {"total length below count", EnetDatagram::Header().Fragment(1, 50, 0, 10, 0, 1).bytes,
         "fragment total length below count"},
        {"total length above the limit", EnetDatagram::Header().Fragment(10, 2, 0, kMax + 1, 0, 10).bytes,
         "fragment total length too large"},
        {"fragment past its total", EnetDatagram::Header().Fragment(10, 2, 1, 100, 95, 10).bytes,
         "fragment past total length"},
        {"fragment offset overflowing 32 bits", EnetDatagram::Header().Fragment(10, 2, 1, 100, 0xFFFFFFFA, 10).bytes,
         "fragment past total length"},
        {"unreliable fragment of length 0",
         EnetDatagram::Header().Fragment(0, 1, 0, 10, 0, 0, ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT).bytes,
         "fragment of length 0"},
        {"bad fragment after a good command",
         EnetDatagram::Header().Reliable(1, 1).Fragment(10, 2, 5, 100, 0, 10).bytes, "fragment number beyond count"},
    };
    for (const Case& c : cases) {
        const EnetScreenResult r = EnetDatagramScreen::Check(c.bytes, kMax);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(r.accepted) << c.name << ": " << r.reason;
        } else {
            EXPECT_FALSE(r.accepted) << c.name;
            // Compares the text itself; refusal is a bare pointer, and comparing two of those
            // would test addresses.
            EXPECT_EQ(std::string(r.reason), c.refusal) << c.name;
        }
    }
}

TEST(EnetDatagramScreen, ReportsAConnectWithItsPeerIdAndUserData) {
    const auto connect = EnetDatagram::Header(EnetDatagramScreen::kNoPeer).Connect(0xCAFEF00D).bytes;
    const EnetScreenResult r = EnetDatagramScreen::Check(connect, kMax);
    ASSERT_TRUE(r.accepted) << r.reason;
    EXPECT_TRUE(r.hasConnect);
    EXPECT_EQ(r.peerId, EnetDatagramScreen::kNoPeer);
    EXPECT_EQ(r.connectData, 0xCAFEF00Du);
    const std::uint8_t id[4] = {0x11, 0x22, 0x33, 0x44};
    // connectId keeps the wire's byte order, so its memory is compared with the bytes as sent.
    // connectData above is compared as a number, converted from big-endian.
    EXPECT_EQ(std::memcmp(&r.connectId, id, 4), 0);

    // User data is the last field Connect writes, so dropping one byte leaves the command body a
    // byte short.
    const auto cut = std::vector<std::uint8_t>(connect.begin(), connect.end() - 1);
    EXPECT_FALSE(EnetDatagramScreen::Check(cut, kMax).accepted);
}
