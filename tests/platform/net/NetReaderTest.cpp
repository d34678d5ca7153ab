/*
 * Runs the reader against bytes from the matching writer and against hand-made bad input. The
 * round trip writes one long message and reads it back in the same order, because the field names
 * are given to the reads alone and the order is the only thing that ties the two sides together.
 * The failure table feeds one broken input per row and compares the reason text, field name
 * included. The remaining tests pin the rules callers build on: the first failure sticks, a failed
 * read moves nothing, and clearing the writer keeps its storage.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace {

// Taking int lets hex literals and characters mix in one list without narrowing errors; the cast
// then keeps the low eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Goes through the writer so that the byte order matches what the reader expects. It also carries
// NaN and infinity, so the writer must let those through for the reader's check to be reached. The
// bytes are copied out before the local writer is destroyed.
std::vector<std::uint8_t> FloatBytes(float value) {
    NetWriter w;
    w.WriteFloat(value);
    return {w.Data().begin(), w.Data().end()};
}

}  // namespace

TEST(NetReader, RoundTripsEveryKindAtItsEdges) {
    NetWriter w;
    w.WriteU8(0xAB);
    w.WriteU16(0xBEEF);
    w.WriteU32(0xDEADBEEF);
    w.WriteBool(true);
    w.WriteBool(false);
    // The values sit on both sides of each size step at seven bits per byte: 127 is the last to
    // fit one byte, 128 needs two, 16383 is the last to fit two, 16384 needs three, and the
    // largest needs five.
    for (std::uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 0xFFFFFFFFu}) w.WriteVarU32(v);
    for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1} << 35, ~std::uint64_t{0}}) w.WriteVarU64(v);
    for (std::int32_t v : {0, -1, 1, -64, 64, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max()})
        w.WriteVarI32(v);
    for (std::int64_t v : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-5},
                           std::numeric_limits<std::int64_t>::max()})
        w.WriteVarI64(v);
    w.WriteFloat(-1.5f);
    w.WriteFloat(std::numeric_limits<float>::max());
    w.WriteVector3(glm::vec3(1.0f, -2.0f, 3.5f));
    glm::quat q;
    q.x = 0.0f;
    q.y = 0.0f;
    q.z = 0.0f;
    // Length 2 comes back as w = 2 / 2 = 1 below, so a round trip yields a unit quaternion and not
    // the one that was passed in.
    q.w = 2.0f;  // not normalized on purpose
    w.WriteQuaternion(q);
    w.WriteString("héllo, 世界 🙂");
    const std::uint8_t blob[] = {1, 2, 3};
    w.WriteBytes(blob);
    w.WriteFixed(blob);
    w.WriteNetworkId(123456);

    // A small value costs one byte; a varint never more than its width needs.
    NetWriter small;
    small.WriteVarU32(127);
    small.WriteVarI32(-64);
    // One byte for 127 and one for -64. A negative number of small magnitude must not be spread
    // over the full width.
    EXPECT_EQ(small.Size(), 2u);

    NetReader r(w.Data());
    EXPECT_EQ(r.ReadU8("a"), 0xAB);
    EXPECT_EQ(r.ReadU16("b"), 0xBEEF);
    EXPECT_EQ(r.ReadU32("c"), 0xDEADBEEFu);
    EXPECT_TRUE(r.ReadBool("d"));
    EXPECT_FALSE(r.ReadBool("e"));
    for (std::uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 0xFFFFFFFFu}) EXPECT_EQ(r.ReadVarU32("v32"), v);
    for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1} << 35, ~std::uint64_t{0}})
        EXPECT_EQ(r.ReadVarU64("v64"), v);
    for (std::int32_t v : {0, -1, 1, -64, 64, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max()})
        EXPECT_EQ(r.ReadVarI32("i32"), v);
    for (std::int64_t v : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-5},
                           std::numeric_limits<std::int64_t>::max()})
        EXPECT_EQ(r.ReadVarI64("i64"), v);
    EXPECT_EQ(r.ReadFloat("f"), -1.5f);
    EXPECT_EQ(r.ReadFloat("f"), std::numeric_limits<float>::max());
    const glm::vec3 v = r.ReadVector3("pos");
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.5f);
    const glm::quat read = r.ReadQuaternion("rot");
    // Normalizing may round, so these two compare with a tolerance, while the plain floats above
    // must return bit for bit the same value.
    EXPECT_FLOAT_EQ(read.w, 1.0f);
    EXPECT_FLOAT_EQ(read.x, 0.0f);
    EXPECT_EQ(r.ReadString(64, "name"), "héllo, 世界 🙂");
    // The 3 is the largest length accepted, not the length expected, and the limit is inclusive: a
    // blob of exactly 3 bytes passes.
    const auto readBlob = r.ReadBytes(3, "blob");
    ASSERT_EQ(readBlob.size(), 3u);
    EXPECT_EQ(readBlob[2], 3);
    std::uint8_t fixed[3] = {};
    // No length travels with this kind; the size of the destination decides how many bytes are
    // taken, so both sides must agree on it beforehand.
    r.ReadFixed(fixed, "fixed");
    EXPECT_EQ(fixed[1], 2);
    EXPECT_EQ(r.ReadNetworkId("id"), 123456u);
    // Has to follow the last read, since it turns leftover bytes into a failure. Without it, a
    // field written but never read would go unnoticed by Ok().
    r.ExpectEnd();
    EXPECT_TRUE(r.Ok()) << r.Error();
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(NetReader, WriterKeepsItsBufferAcrossMessages) {
    NetWriter w;
    for (int i = 0; i < 100; ++i) w.WriteU32(static_cast<std::uint32_t>(i));
    // Taken once the 100 values (400 bytes) have grown the buffer. Each round below needs just 200
    // bytes, so a changed pointer would mean that Clear gave the storage away.
    const std::uint8_t* buffer = w.Data().data();
    for (int round = 0; round < 10; ++round) {
        w.Clear();
        for (int i = 0; i < 50; ++i) w.WriteU32(1);
        EXPECT_EQ(w.Data().data(), buffer);
    }
}

struct BadInput {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // May call several reads; the trailing-bytes row needs one good read before its check can
    // fail.
    std::function<void(NetReader&)> read;
    std::string reason;  // the whole reason, or a part of it when partial is set
    bool partial = false;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of a dump of the
// struct's raw bytes.
void PrintTo(const BadInput& input, std::ostream* os) { *os << input.name; }

class NetReaderFailure : public testing::TestWithParam<BadInput> {};

TEST_P(NetReaderFailure, FailsWithAReasonNamingTheField) {
    const BadInput& input = GetParam();
    NetReader r(input.bytes);
    input.read(r);
    // Stops here if the read succeeded, because comparing the reason would then say nothing
    // useful.
    ASSERT_TRUE(r.Failed()) << input.name;
    if (input.partial)
        EXPECT_NE(r.Error().find(input.reason), std::string::npos) << r.Error();
    else
        EXPECT_EQ(r.Error(), input.reason);
}

// Takes the first list by value, so it can be extended in place and calls can be nested to build a
// vector or a quaternion float by float.
std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Limits are checked before content. F0 A2 04 decodes to 112 + 34 * 128 + 4 * 16384 = 70000, which
// is over 4096, and the row fails for that although no text follows. Four bytes of a varint32
// carry 28 bits, so the fifth may add four: 0x1F has a fifth bit and is out of range. Nine bytes
// of a varint64 carry 63 bits, so the tenth may add one, and 0x02 is too much. A vector asks for
// its 12 bytes as a whole, hence "need 12, 4 left".
INSTANTIATE_TEST_SUITE_P(
    Table, NetReaderFailure,
    testing::Values(
        BadInput{"empty u8", {}, [](NetReader& r) { r.ReadU8("hp"); }, "out of data reading u8: need 1, 0 left (field hp)"},
        BadInput{"short u32", Bytes({1, 2}), [](NetReader& r) { r.ReadU32("score"); },
                 "out of data reading u32: need 4, 2 left (field score)"},
        BadInput{"bool 2", Bytes({2}), [](NetReader& r) { r.ReadBool("ready"); }, "invalid bool: 2 (field ready)"},
        BadInput{"varint32 six bytes", Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
                 [](NetReader& r) { r.ReadVarU32("count"); }, "varint32 too long (field count)"},
        BadInput{"varint32 above 32 bits", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x1F}),
                 [](NetReader& r) { r.ReadVarU32("count"); }, "varint32 out of range (field count)"},
        BadInput{"varint64 eleven bytes",
                 Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
                 [](NetReader& r) { r.ReadVarU64("big"); }, "varint64 too long (field big)"},
        BadInput{"varint64 above 64 bits",
                 Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
                 [](NetReader& r) { r.ReadVarI64("big"); }, "varint64 out of range (field big)"},
        BadInput{"varint cut short", Bytes({0x80, 0x80}), [](NetReader& r) { r.ReadVarI32("delta"); },
                 "out of data reading varint32 (field delta)"},
        BadInput{"NaN", FloatBytes(std::numeric_limits<float>::quiet_NaN()),
                 [](NetReader& r) { r.ReadFloat("speed"); }, "float not finite (field speed)"},
        BadInput{"infinity", FloatBytes(-std::numeric_limits<float>::infinity()),
                 [](NetReader& r) { r.ReadFloat("speed"); }, "float not finite (field speed)"},
        BadInput{"vector with NaN z",
                 Concat(Concat(FloatBytes(1), FloatBytes(2)), FloatBytes(std::numeric_limits<float>::quiet_NaN())),
                 [](NetReader& r) { r.ReadVector3("position"); }, "float not finite (field position)"},
        BadInput{"short vector", FloatBytes(1), [](NetReader& r) { r.ReadVector3("position"); },
                 "out of data reading vector3: need 12, 4 left (field position)"},
        BadInput{"zero quaternion",
                 Concat(Concat(FloatBytes(0), FloatBytes(0)), Concat(FloatBytes(0), FloatBytes(0))),
                 [](NetReader& r) { r.ReadQuaternion("rotation"); }, "quaternion of zero length (field rotation)"},
        BadInput{"quaternion with infinity",
                 Concat(Concat(FloatBytes(0), FloatBytes(std::numeric_limits<float>::infinity())),
                        Concat(FloatBytes(0), FloatBytes(1))),
                 [](NetReader& r) { r.ReadQuaternion("rotation"); }, "float not finite (field rotation)"},
        BadInput{"string too long", Bytes({0xF0, 0xA2, 0x04}), [](NetReader& r) { r.ReadString(4096, "name"); },
                 "string too long: 70000 > 4096 (field name)"},
        BadInput{"string past the end", Bytes({5, 'a', 'b'}), [](NetReader& r) { r.ReadString(64, "name"); },
                 "out of data reading string: need 5, 2 left (field name)"},
        BadInput{"overlong UTF-8", Bytes({2, 0xC0, 0x80}), [](NetReader& r) { r.ReadString(64, "name"); },
                 "string not valid UTF-8 (field name)"},
        BadInput{"UTF-8 surrogate", Bytes({3, 0xED, 0xA0, 0x80}), [](NetReader& r) { r.ReadStringView(64, "chat"); },
                 "string not valid UTF-8 (field chat)"},
        BadInput{"truncated UTF-8", Bytes({2, 0xE2, 0x82}), [](NetReader& r) { r.ReadString(64, "name"); },
                 "string not valid UTF-8 (field name)"},
        BadInput{"NUL in string", Bytes({3, 'a', 0, 'b'}), [](NetReader& r) { r.ReadString(64, "name"); },
                 "string contains NUL (field name)"},
        BadInput{"blob too long", Bytes({9, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
                 [](NetReader& r) { r.ReadBytes(8, "payload"); }, "blob too long: 9 > 8 (field payload)"},
        BadInput{"fixed past the end", Bytes({1, 2}),
                 [](NetReader& r) {
                     // The four elements give the "need 4" in the expected reason.
                     std::uint8_t out[4];
                     r.ReadFixed(out, "key");
                 },
                 "out of data reading bytes: need 4, 2 left (field key)"},
        BadInput{"trailing bytes", Bytes({1, 2, 3}), [](NetReader& r) { r.ReadU8("kind"); r.ExpectEnd("spawn"); },
                 "2 trailing bytes (field spawn)"},
        BadInput{"network id too long", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
                 [](NetReader& r) { r.ReadNetworkId("target"); }, "(field target)", true}),
    [](const testing::TestParamInfo<BadInput>& info) {
        // Test names may hold only letters, digits and underscores, so "bool 2" becomes "bool_2".
        // Row names must still differ after this replacement, since GoogleTest rejects duplicates.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(NetReader, FirstFailureIsStickyAndConsumesNothing) {
    // One good byte, then a string that claims 5 bytes and has 1. Position 1 after the failure
    // shows that the length byte was given back as well.
    const auto bytes = Bytes({7, 0x05, 'a'});
    NetReader r(bytes);
    EXPECT_EQ(r.ReadU8("kind"), 7);
    EXPECT_EQ(r.ReadString(64, "name"), "");
    EXPECT_EQ(r.Position(), 1u);  // the failed string consumed nothing
    const std::string first = r.Error();
    EXPECT_EQ(r.ReadU8("next"), 0);  // the 0x05 is there, but reads after a failure return zero
    // A caller may therefore run through a whole message and check once at the end, but a zero or
    // an empty string proves nothing until the reader is known to be Ok.
    EXPECT_EQ(r.ReadVarU32("more"), 0u);
    EXPECT_EQ(r.Error(), first);
    EXPECT_EQ(r.Position(), 1u);
    r.Fail("unknown message");  // a caller's own check does not replace the first reason
    EXPECT_EQ(r.Error(), first);
}

TEST(NetReader, Utf8Validation) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool valid;
    };
    // F4 8F BF BF and F4 90 80 80 are neighbours across the upper limit of Unicode. The F8 row has
    // the shape of a five-byte sequence, which UTF-8 does not allow.
    const Case cases[] = {
        {Bytes({'a', 'b'}), true},
        {Bytes({0xC3, 0xA9}), true},              // é
        {Bytes({0xE2, 0x82, 0xAC}), true},        // €
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},  // U+10FFFF
        {Bytes({0x80}), false},                   // lone continuation
        {Bytes({0xC1, 0xBF}), false},             // overlong 2-byte
        {Bytes({0xE0, 0x80, 0xAF}), false},       // overlong 3-byte
        {Bytes({0xF0, 0x80, 0x80, 0xAF}), false}, // overlong 4-byte
        {Bytes({0xF4, 0x90, 0x80, 0x80}), false}, // above U+10FFFF
        {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false},
        {Bytes({0xC3, 'a'}), false},              // continuation missing
    };
    for (const Case& c : cases) {
        // The size is passed explicitly because the bytes have no terminator.
        const std::string_view text(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(NetReader::IsValidUtf8(text), c.valid) << testing::PrintToString(c.bytes);
    }
}
