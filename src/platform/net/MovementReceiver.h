#pragma once
// The client's side of the movement snapshots: decodes each against the record it names as
// its base, applies the new step indices to the movement fields, and keeps the result as
// the record to acknowledge. A snapshot whose base is gone is skipped; one that names an
// object this client does not have yet (a spawn still on its way) is applied for the other
// objects but not acknowledged, so the server keeps sending that object in full against an
// older base until the client has decoded it. MovementRecord.h describes the format.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/MovementRecord.h"

class NetReader;

class MovementReceiver {
public:
    // Applied: decoded whole, to acknowledge; Partial: applied but for an object this client
    // lacks, not to acknowledge; Skipped: nothing applied.
    enum class Result { Applied, Partial, Skipped, Malformed };
    // An object's movement fields on this client, or nullptr when it does not have it.
    using FieldsOf = std::function<const std::vector<SyncVarBase*>*(NetworkId)>;

    void Reset();
    // Reads the rest of a snapshot message (after its type byte). Applied: `sequence` is the
    // snapshot to acknowledge. Malformed: `r` has failed with the reason.
    Result Read(NetReader& r, const FieldsOf& fieldsOf, std::uint32_t& sequence);

private:
    struct Change {
        SyncVarBase* field;
        std::uint32_t index[3];
    };
    std::array<MovementRecord, kMovementHistory> received_{};
    std::uint32_t newest_ = 0;
    std::vector<MovementEntry> entries_;
    std::vector<Change> changes_;
};
