/*
 * Gives types that travel in messages a matching pair of free functions, picked by overload on the
 * value's type, so generic code can call NetWrite and NetRead without naming it. Enums and lists
 * call back into the overload set for their underlying type or element, which lets lists nest. No
 * type tag is written here, so both sides must use the same types in the same order; a failure
 * stays in the reader for the caller to check.
 */
#pragma once
// How values of synchronized fields and of command/call parameters travel: one NetWrite
// and one NetRead overload per type. Reads are bounded (strings by NetLimits::maxString,
// lists by NetLimits::maxListCount) and fail the reader instead of throwing; a decoded
// float is always finite.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/math/Math.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

struct NetLimits {
    std::size_t maxString = 4096;
    std::size_t maxListCount = 1024;
};

inline void NetWrite(NetWriter& w, bool v) { w.WriteBool(v); }
inline void NetWrite(NetWriter& w, std::uint8_t v) { w.WriteU8(v); }
// Travels as the byte with the same bits: -1 is sent as 0xFF and the matching NetRead casts it
// back.
inline void NetWrite(NetWriter& w, std::int8_t v) { w.WriteU8(static_cast<std::uint8_t>(v)); }
// Widened to a 32-bit varint, so the reading side has to check the range again.
inline void NetWrite(NetWriter& w, std::uint16_t v) { w.WriteVarU32(v); }
inline void NetWrite(NetWriter& w, std::int16_t v) { w.WriteVarI32(v); }
inline void NetWrite(NetWriter& w, std::uint32_t v) { w.WriteVarU32(v); }
inline void NetWrite(NetWriter& w, std::int32_t v) { w.WriteVarI32(v); }
inline void NetWrite(NetWriter& w, std::uint64_t v) { w.WriteVarU64(v); }
inline void NetWrite(NetWriter& w, std::int64_t v) { w.WriteVarI64(v); }
inline void NetWrite(NetWriter& w, float v) { w.WriteFloat(v); }
inline void NetWrite(NetWriter& w, const std::string& v) { w.WriteString(v); }
inline void NetWrite(NetWriter& w, const Vector3& v) { w.WriteVector3(v); }
inline void NetWrite(NetWriter& w, const Quaternion& v) { w.WriteQuaternion(v); }
template <class E>
    requires std::is_enum_v<E>
void NetWrite(NetWriter& w, E v) {
    NetWrite(w, static_cast<std::underlying_type_t<E>>(v));
}
template <class T>
void NetWrite(NetWriter& w, const std::vector<T>& list) {
    w.WriteVarU32(static_cast<std::uint32_t>(list.size()));
    for (const auto& item : list) NetWrite(w, item);
}

inline void NetRead(NetReader& r, bool& v, const NetLimits&, const char* f) { v = r.ReadBool(f); }
inline void NetRead(NetReader& r, std::uint8_t& v, const NetLimits&, const char* f) { v = r.ReadU8(f); }
inline void NetRead(NetReader& r, std::int8_t& v, const NetLimits&, const char* f) {
    v = static_cast<std::int8_t>(r.ReadU8(f));
}
void NetRead(NetReader& r, std::uint16_t& v, const NetLimits&, const char* f);
void NetRead(NetReader& r, std::int16_t& v, const NetLimits&, const char* f);
inline void NetRead(NetReader& r, std::uint32_t& v, const NetLimits&, const char* f) { v = r.ReadVarU32(f); }
inline void NetRead(NetReader& r, std::int32_t& v, const NetLimits&, const char* f) { v = r.ReadVarI32(f); }
inline void NetRead(NetReader& r, std::uint64_t& v, const NetLimits&, const char* f) { v = r.ReadVarU64(f); }
inline void NetRead(NetReader& r, std::int64_t& v, const NetLimits&, const char* f) { v = r.ReadVarI64(f); }
inline void NetRead(NetReader& r, float& v, const NetLimits&, const char* f) { v = r.ReadFloat(f); }
inline void NetRead(NetReader& r, std::string& v, const NetLimits& l, const char* f) { v = r.ReadString(l.maxString, f); }
inline void NetRead(NetReader& r, Vector3& v, const NetLimits&, const char* f) { v = r.ReadVector3(f); }
inline void NetRead(NetReader& r, Quaternion& v, const NetLimits&, const char* f) { v = r.ReadQuaternion(f); }
template <class E>
    requires std::is_enum_v<E>
void NetRead(NetReader& r, E& v, const NetLimits& l, const char* f) {
    // Read through the underlying type, so its width is enforced but not that the number names an
    // enumerator: 9 for an enum with three entries arrives as is, and the receiver has to check
    // it.
    std::underlying_type_t<E> raw{};
    NetRead(r, raw, l, f);
    v = static_cast<E>(raw);
}
template <class T>
void NetRead(NetReader& r, std::vector<T>& list, const NetLimits& l, const char* f) {
    const std::uint32_t count = r.ReadVarU32(f);
    if (r.Failed()) return;
    // Checked before the reserve below, so a huge count in a short message cannot cause a huge
    // allocation. A refused list keeps its old contents.
    if (count > l.maxListCount) {
        r.Fail(std::string("list too long: ") + std::to_string(count) + " > " + std::to_string(l.maxListCount) + " (" + f + ")");
        return;
    }
    list.clear();
    list.reserve(count);
    // Stops at the first item that fails, so a large count with little data behind it ends early;
    // the list then holds the items read so far and the failed one.
    for (std::uint32_t i = 0; i < count && r.Ok(); ++i) {
        T item{};
        NetRead(r, item, l, f);
        list.push_back(std::move(item));
    }
}

#include "platform/net/NetQuantize.h"  // quantized types with their declared ranges
