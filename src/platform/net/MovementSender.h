#pragma once
// The server's side of one client's movement snapshots: numbers them, remembers what each
// carried, and writes each as a delta against the newest one the client acknowledged (or
// in full when it has acknowledged none of the last kMovementHistory). MovementRecord.h
// describes the wire format.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/MovementRecord.h"
#include "platform/net/NetBits.h"

class NetWriter;

class MovementSender {
public:
    // The client has nothing any more (a scene change): the next snapshot is in full.
    void Reset();
    // The client reports the newest snapshot it decoded; older or unknown ones are ignored.
    void Acknowledge(std::uint32_t sequence);
    // Writes a snapshot of those of `objects` (ascending ids) whose movement fields differ
    // from the base; false, writing nothing, when none does. `written` gets their ids.
    bool Write(NetWriter& w, std::span<const MovementObject> objects, std::vector<NetworkId>& written);

    std::uint32_t Acknowledged() const { return acked_; }
    std::uint32_t LastSequence() const { return next_ - 1; }
    // Bits of entries in the last snapshot written (without its header), for measurements.
    std::size_t LastEntryBits() const { return lastBits_; }

private:
    const MovementRecord* Base() const;

    std::array<MovementRecord, kMovementHistory> sent_{};
    std::uint32_t next_ = 1;
    std::uint32_t acked_ = 0;
    std::size_t lastBits_ = 0;
    struct Planned {
        NetworkId id;
        const std::vector<SyncVarBase*>* fields;
        std::size_t firstChange;  // its first entry in changes_
        bool inBase;              // sent as deltas against the base
    };
    NetBitWriter bits_;
    std::vector<MovementEntry> changes_;
    std::vector<std::uint32_t> gaps_, deltas_;
    std::vector<Planned> plan_;
};
