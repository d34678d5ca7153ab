// Fuzzes the session layer's message decoding: NetReader over every read kind, driven by
// the input itself (an op byte, then what that op reads), each decoded value checked and
// re-encoded; and the batch framing that carries messages (NetBatcher::Split).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/NetBatcher.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace {

// Unlike assert, this still fires when NDEBUG is defined, and the abort is what makes the fuzzer
// report the input.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Writes a value with NetWriter and reads it back with `read`: a decoded value must
// survive re-encoding unchanged.
template <class T, class Write, class Read>
void RoundTrip(const T& value, Write write, Read read) {
    NetWriter w;
    write(w, value);
    NetReader r(w.Data());
    const T again = read(r);
    // Demanding that nothing remains catches a writer that emits more bytes than the matching
    // reader takes, which comparing the values alone would miss.
    Check(r.Ok() && r.Remaining() == 0);
    Check(again == value);
}

// Comparing bits is stricter than comparing floats: 0.0f == -0.0f is true, yet their bits differ,
// so a lost sign shows up.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    NetReader r(input);
    // Each pass takes at least the op byte, so the loop ends by itself; the cap of 512 bounds the
    // work on long inputs. The first failed read also stops it.
    for (int step = 0; step < 512 && r.Ok() && r.Remaining() > 0; ++step) {
        const std::uint8_t op = r.ReadU8("op");
        // The low four bits of op choose the read and the high four its size. For example, 0x2B
        // selects case 11 with a limit of 2 * 64 = 128 bytes, while 0x0B allows only an empty
        // string.
        const std::size_t limit = std::size_t(op >> 4) * 64;  // string and blob limits, 0 to 960
        switch (op & 0x0F) {
            case 0: {
                const auto v = r.ReadU8("u8");
                // Only a successful read is sent round again, because after a failure the returned
                // value was not decoded from the input. The other cases follow the same pattern.
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteU8(x); }, [](NetReader& q) { return q.ReadU8("u8"); });
                break;
            }
            case 1: {
                const auto v = r.ReadU16("u16");
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteU16(x); }, [](NetReader& q) { return q.ReadU16("u16"); });
                break;
            }
            case 2: {
                const auto v = r.ReadU32("u32");
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteU32(x); }, [](NetReader& q) { return q.ReadU32("u32"); });
                break;
            }
            case 3: {
                const bool v = r.ReadBool("bool");
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteBool(x); }, [](NetReader& q) { return q.ReadBool("bool"); });
                break;
            }
            case 4: {
                const auto v = r.ReadVarU32("varu32");
                // The values are compared, not the encoded bytes, so this does not require the
                // input to have used the same encoding that the writer picks.
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteVarU32(x); }, [](NetReader& q) { return q.ReadVarU32("varu32"); });
                break;
            }
            case 5: {
                const auto v = r.ReadVarU64("varu64");
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteVarU64(x); }, [](NetReader& q) { return q.ReadVarU64("varu64"); });
                break;
            }
            case 6: {
                const auto v = r.ReadVarI32("vari32");
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteVarI32(x); }, [](NetReader& q) { return q.ReadVarI32("vari32"); });
                break;
            }
            case 7: {
                const auto v = r.ReadVarI64("vari64");
                if (r.Ok()) RoundTrip(v, [](NetWriter& w, auto x) { w.WriteVarI64(x); }, [](NetReader& q) { return q.ReadVarI64("vari64"); });
                break;
            }
            case 8: {
                const float v = r.ReadFloat("float");
                if (r.Ok()) {
                    Check(std::isfinite(v));
                    // The value travels as its bit pattern and becomes a float only for the write,
                    // so RoundTrip's equality test is exact to the bit.
                    RoundTrip(Bits(v), [](NetWriter& w, auto x) { w.WriteFloat(std::bit_cast<float>(x)); },
                              [](NetReader& q) { return Bits(q.ReadFloat("float")); });
                }
                break;
            }
            case 9: {
                const glm::vec3 v = r.ReadVector3("vector");
                if (r.Ok()) {
                    // This has to come before the round trip, which compares with ==: a NaN
                    // component is unequal to itself and would be blamed on the re-encoding.
                    Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
                    RoundTrip(v, [](NetWriter& w, auto x) { w.WriteVector3(x); }, [](NetReader& q) { return q.ReadVector3("vector"); });
                }
                break;
            }
            case 10: {
                const glm::quat q = r.ReadQuaternion("rotation");
                // Summing in double keeps float rounding out of the measured length, so the
                // tolerance below covers only the error in the decoded components.
                const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
                Check(std::fabs(length - 1.0) < 1e-5);  // identity on failure, unit otherwise
                if (r.Ok()) {
                    NetWriter w;
                    w.WriteQuaternion(q);
                    NetReader again(w.Data());
                    const glm::quat back = again.ReadQuaternion("rotation");
                    Check(again.Ok());
                    // Components are compared within a tolerance, so RoundTrip's exact equality
                    // does not fit here. The signs must match too: q and -q are the same rotation
                    // but fail this check.
                    Check(std::fabs(back.x - q.x) < 1e-5f && std::fabs(back.y - q.y) < 1e-5f &&
                          std::fabs(back.z - q.z) < 1e-5f && std::fabs(back.w - q.w) < 1e-5f);
                }
                break;
            }
            case 11:
            case 12: {
                // The view is copied into a string so both ways of reading share the checks below;
                // the limit counts bytes, not characters.
                const std::string text = (op & 0x0F) == 11 ? r.ReadString(limit, "string")
                                                           : std::string(r.ReadStringView(limit, "string"));
                if (r.Ok()) {
                    Check(text.size() <= limit && NetReader::IsValidUtf8(text) && text.find('\0') == std::string::npos);
                    RoundTrip(text, [](NetWriter& w, const std::string& x) { w.WriteString(x); },
                              [limit](NetReader& q) { return q.ReadString(limit, "string"); });
                } else {
                    // A failed read must not hand back partial text, whichever of the two calls
                    // was used.
                    Check(text.empty());
                }
                break;
            }
            case 13: {
                const auto bytes = r.ReadBytes(limit, "blob");
                if (r.Ok()) {
                    Check(bytes.size() <= limit);
                    // The span is copied into a vector because RoundTrip needs a type with ==,
                    // which std::span lacks. The read callback copies for the same reason.
                    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
                    RoundTrip(copy, [](NetWriter& w, const std::vector<std::uint8_t>& x) { w.WriteBytes(x); },
                              [limit](NetReader& q) {
                                  const auto b = q.ReadBytes(limit, "blob");
                                  return std::vector<std::uint8_t>(b.begin(), b.end());
                              });
                }
                break;
            }
            case 14: {
                // Fifteen bytes are enough because op >> 4 is at most 15: 0xFE fills the whole
                // array, and 0x0E asks for zero bytes and must leave the position where it was.
                std::uint8_t out[15];
                const std::size_t before = r.Position();
                r.ReadFixed(std::span(out, op >> 4), "fixed");
                if (r.Ok()) Check(r.Position() == before + (op >> 4));
                break;
            }
            case 15: {
                const NetworkId id = r.ReadNetworkId("id");
                if (r.Ok()) RoundTrip(id, [](NetWriter& w, auto x) { w.WriteNetworkId(x); }, [](NetReader& q) { return q.ReadNetworkId("id"); });
                break;
            }
        }
        // Checked after failed reads as well, so a refused length must not push the position past
        // the input.
        Check(r.Position() <= size);
    }
    // The loop can stop at its step cap with bytes left over, so the end is tested separately.
    // Afterwards an error text must be present exactly when the reader has failed.
    if (r.Ok()) r.ExpectEnd("input");
    Check(r.Ok() == r.Error().empty());

    // The same bytes as a received batch: either refused whole, or messages that tile it.
    std::vector<std::span<const std::uint8_t>> messages;
    std::string error;
    // Split starts again from the first byte of the input, regardless of how far the reader above
    // got.
    if (NetBatcher::Split(input, messages, error)) {
        std::size_t covered = 0;
        for (const auto& m : messages) {
            // Messages are views into the input rather than copies, so each must lie wholly
            // between data and data + size.
            Check(!m.empty() && m.data() >= data && m.data() + m.size() <= data + size);
            // FramedSize counts a message together with its framing, so the sum equals the input
            // size only if no byte is left unaccounted for.
            covered += NetBatcher::FramedSize(m.size());
        }
        Check(covered == size);
    } else {
        // Even if earlier messages were well formed, a refused batch must leave the list empty and
        // give a reason, so a caller cannot act on half a batch.
        Check(messages.empty() && !error.empty());
    }
    return 0;
}
