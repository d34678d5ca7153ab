#pragma once
// What one client holds of the movement fields (SyncVars of quantized types) after a
// movement snapshot: the step indices of every field, by object and field. The server keeps
// the records it sent, the client those it received, both the last kMovementHistory by
// sequence; a snapshot is a delta against a record the client acknowledged, so a lost one
// costs nothing but a resend of what it carried.
//
// Snapshot (message MovementSnapshot, unreliable): sequence (varint, from 1), how far back
// its base is (varint, below kMovementHistory; 0 = none), then bits: the Exp-Golomb orders
// this snapshot uses for id gaps (2 bits) and for deltas (3 bits), the sender's choice of
// the shortest; then for each object, ascending net ids, a 1 bit, the net id's gap from
// the previous one (of gap - 1), 1 bit "in the base", then each movement field's
// components in declaration order: in the base, 1 bit "changed" and, when set, a sign bit
// and the magnitude (of |delta| - 1; an angle takes the short way round); not in the base,
// first the bit length of the object's components (Exp-Golomb of order kLengthOrder, so a
// client that does not have the object yet can step over it), then each step index in the
// field's width. A 0 bit ends the list; the last byte is padded with zeros.
//
// Both sides drop from a new record the objects the client no longer has. A client
// acknowledges only a snapshot it decoded whole: one that named an object it did not have,
// or a delta its base lacked, is applied for the rest but never becomes a base.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/net/NetTypes.h"

class SyncVarBase;

inline constexpr std::uint32_t kMovementHistory = 32;
inline constexpr int kLengthOrder = 5;

struct MovementEntry {
    std::uint64_t key;  // net id << 8 | field ordinal within the object
    std::uint32_t index[3];
};

struct MovementRecord {
    std::uint32_t sequence = 0;  // 0: empty slot
    std::vector<MovementEntry> entries;  // ascending keys

    const MovementEntry* Find(std::uint64_t key) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const MovementEntry& e, std::uint64_t k) { return e.key < k; });
        return it != entries.end() && it->key == key ? &*it : nullptr;
    }
};

inline std::uint64_t MovementKey(NetworkId id, std::size_t ordinal) {
    return (static_cast<std::uint64_t>(id) << 8) | static_cast<std::uint64_t>(ordinal & 0xff);
}

inline NetworkId MovementKeyId(std::uint64_t key) { return static_cast<NetworkId>(key >> 8); }

// `base` with `changes` (ascending keys) laid over it.
inline std::vector<MovementEntry> MergeMovement(const std::vector<MovementEntry>& base,
                                                const std::vector<MovementEntry>& changes) {
    std::vector<MovementEntry> out;
    out.reserve(base.size() + changes.size());
    auto b = base.begin();
    for (const MovementEntry& c : changes) {
        while (b != base.end() && b->key < c.key) out.push_back(*b++);
        if (b != base.end() && b->key == c.key) ++b;
        out.push_back(c);
    }
    out.insert(out.end(), b, base.end());
    return out;
}

// An object's movement fields, as both sides list them (its behaviours in order, each
// behaviour's quantized fields in declaration order).
struct MovementObject {
    NetworkId id;
    const std::vector<SyncVarBase*>* fields;
};
