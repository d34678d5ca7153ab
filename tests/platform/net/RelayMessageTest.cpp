/*
 * Builds relay messages, encodes them, and checks the raw bytes, the decoded fields and the error
 * text. Bytes() feeds most tests by trimming an encoded message to its real length, and Token()
 * supplies repeatable token values. Broken datagrams are mostly written by hand or patched from a
 * good encoding, so that one defect at a time reaches the decoder. The last test covers the
 * hexadecimal text forms of tokens and match ids.
 */
#include <gtest/gtest.h>

#include "platform/net/RelayMessage.h"

namespace {

// The cast wraps modulo 256. Steps of 17 keep all sixteen bytes different, so swapped or shifted
// bytes show up: seed 3 gives 3, 20, 37 and so on.
RelayToken Token(std::uint8_t seed) {
    RelayToken t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(seed + i * 17);
    return t;
}

// Copies only the first e.size bytes, since the encoder's buffer can be longer than the message in
// it.
std::vector<std::uint8_t> Bytes(const RelayMessage& m) {
    const auto e = m.Encode();
    return {e.data.begin(), e.data.begin() + static_cast<std::ptrdiff_t>(e.size)};
}

TEST(RelayMessage, EveryTypeSurvivesTheRoundTrip) {
    const RelayMessageType types[] = {RelayMessageType::Register, RelayMessageType::Registered,
                                      RelayMessageType::Join,     RelayMessageType::Admitted,
                                      RelayMessageType::ClientNotice, RelayMessageType::Open,
                                      RelayMessageType::Refused};
    for (auto type : types) {
        RelayMessage m;
        m.type = type;
        m.matchId = 0x0123456789ABCDEFull;
        // Fields that a type does not carry stay at their defaults here, so the comparisons below
        // also check that decoding leaves them alone.
        const bool hasToken = type == RelayMessageType::Register || type == RelayMessageType::Join ||
                              type == RelayMessageType::ClientNotice || type == RelayMessageType::Open;
        if (hasToken) m.token = Token(3);
        if (type == RelayMessageType::ClientNotice || type == RelayMessageType::Open) m.session = 0xA1B2C3D4;
        if (type == RelayMessageType::ClientNotice) m.port = 54321;
        if (type == RelayMessageType::Refused) m.refusal = RelayRefusal::TokenUsed;
        const auto bytes = Bytes(m);
        ASSERT_TRUE(RelayMessage::IsRelayDatagram(bytes));
        RelayMessage back;
        std::string error;
        ASSERT_TRUE(RelayMessage::Decode(bytes, back, error)) << RelayMessage::TypeName(type) << ": " << error;
        EXPECT_EQ(back.type, m.type);
        EXPECT_EQ(back.matchId, m.matchId);
        EXPECT_EQ(back.token, m.token);
        EXPECT_EQ(back.session, m.session);
        EXPECT_EQ(back.port, m.port);
        EXPECT_EQ(back.refusal, m.refusal);
    }
}

TEST(RelayMessage, LayoutIsLittleEndianAfterTheMagic) {
    RelayMessage m;
    m.type = RelayMessageType::Admitted;
    m.matchId = 0x0102030405060708ull;
    // Four magic bytes, version 1, type 4, then the match id with its lowest byte 8 first: 14
    // bytes in all.
    EXPECT_EQ(Bytes(m), (std::vector<std::uint8_t>{'K', 'R', 'L', 'Y', 1, 4, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(RelayMessage, MalformedDatagramsAreRefusedWithAReason) {
    RelayMessage join;
    join.type = RelayMessageType::Join;
    join.token = Token(9);
    const auto good = Bytes(join);
    RelayMessage notice;
    notice.type = RelayMessageType::ClientNotice;
    notice.port = 1;
    auto portZero = Bytes(notice);
    // The port sits at offsets 18 and 19. Patching a valid encoding keeps the length right, so
    // only the port check can refuse it.
    portZero[18] = portZero[19] = 0;
    RelayMessage refused;
    refused.type = RelayMessageType::Refused;
    auto badReason = Bytes(refused);
    // The reason byte comes straight after the 14-byte header.
    badReason[14] = 99;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"empty", {}, "not a relay"},
        {"other magic", {'K', 'R', 'L', 'X', 1, 3}, "not a relay"},
        {"magic only", {'K', 'R', 'L', 'Y'}, "no header"},
        {"wrong version", {'K', 'R', 'L', 'Y', 2, 3}, "version 2"},
        {"type 0", {'K', 'R', 'L', 'Y', 1, 0}, "unknown type 0"},
        {"type 8", {'K', 'R', 'L', 'Y', 1, 8}, "unknown type 8"},
        {"truncated", {good.begin(), good.end() - 1}, "expected 30"},
        {"trailing byte", good, "expected 30"},
        {"notice to port 0", portZero, "port 0"},
        {"unknown refusal", badReason, "unknown reason 99"},
    };
    // Index 7 is the "trailing byte" entry, which grows from 30 to 31 bytes. Reordering the list
    // means changing this index.
    cases[7].bytes.push_back(0);
    for (const auto& c : cases) {
        RelayMessage out;
        std::string error;
        EXPECT_FALSE(RelayMessage::Decode(c.bytes, out, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(RelayMessage, HexForms) {
    const RelayToken t = Token(0xF0);
    const std::string hex = RelayMessage::FormatToken(t);
    EXPECT_EQ(hex.size(), 32u);
    RelayToken back{};
    ASSERT_TRUE(RelayMessage::ParseToken(hex, back));
    EXPECT_EQ(back, t);
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(RelayMessage::ParseToken(upper, back));
    // 31 digits fail on length; the next line has 32 characters again but ends in a non-hex one.
    EXPECT_FALSE(RelayMessage::ParseToken(hex.substr(1), back));
    EXPECT_FALSE(RelayMessage::ParseToken(hex.substr(1) + "g", back));

    EXPECT_EQ(RelayMessage::FormatMatchId(0xABCull), "0000000000000abc");
    std::uint64_t id = 0;
    ASSERT_TRUE(RelayMessage::ParseMatchId("ffffffffffffffff", id));
    EXPECT_EQ(id, ~0ull);
    EXPECT_FALSE(RelayMessage::ParseMatchId("fff", id));
    // Thirteen zeros and three other characters make the full 16, so the length is right and only
    // the characters are wrong.
    EXPECT_FALSE(RelayMessage::ParseMatchId("0000000000000/..", id));
}

}  // namespace
