/*
 * Decodes a movement snapshot in two stages: the bits are first read into entries_ and changes_,
 * and the fields are touched only once the whole message has parsed. Read() checks the header,
 * finds the named base in the ring received_, walks the objects in ascending id order, then
 * applies the changes and stores the merged record in the slot for its sequence. newest_ keeps
 * late or repeated snapshots from undoing later ones, and Reset() forgets it together with the
 * ring.
 */
#include "platform/net/MovementReceiver.h"

#include "platform/net/NetBits.h"
#include "platform/net/NetReader.h"
#include "platform/net/SyncVar.h"

void MovementReceiver::Reset() {
    for (MovementRecord& r : received_) {
        r.sequence = 0;
        r.entries.clear();
    }
    newest_ = 0;
}

MovementReceiver::Result MovementReceiver::Read(NetReader& r, const FieldsOf& fieldsOf, std::uint32_t& sequence) {
    sequence = r.ReadVarU32("snapshot sequence");
    const std::uint32_t back = r.ReadVarU32("snapshot base");
    if (r.Failed()) return Result::Malformed;
    // Sequence 0 marks an empty slot, so no snapshot may carry it. A base must have a sequence of
    // at least 1 and still fit the ring: sequence 5 may go back 4 at most, sequence 100 at most
    // 31.
    if (sequence == 0 || back >= sequence || back >= kMovementHistory) {
        r.Fail("snapshot " + std::to_string(sequence) + " on a base " + std::to_string(back) + " back");
        return Result::Malformed;
    }
    const std::uint32_t baseSequence = back == 0 ? 0 : sequence - back;
    if (sequence <= newest_) return Result::Skipped;  // older than one already applied
    const MovementRecord* base = nullptr;
    if (baseSequence != 0) {
        const MovementRecord& slot = received_[baseSequence % kMovementHistory];
        // Sequences 32 apart share a slot, so the stored number tells whether this base is still
        // there. A cleared slot holds 0 and fails too.
        if (slot.sequence != baseSequence) return Result::Skipped;
        base = &slot;
    }

    NetBitReader bits(r.ReadRest());
    entries_.clear();
    changes_.clear();
    NetworkId id = 0;
    bool whole = true;  // every object decoded against this client's own base
    const int gapOrder = static_cast<int>(bits.Get(2, "gap order"));
    const int deltaOrder = static_cast<int>(bits.Get(3, "delta order"));
    while (bits.GetBool("snapshot entry")) {
        const std::uint32_t gap = bits.GetExpGolomb(gapOrder, "net id gap");
        if (bits.Failed()) break;
        // Checked before the sum, which could otherwise wrap to a small id and break the ascending
        // order that Find() and MergeMovement() rely on.
        if (gap >= 0xffffffffu - id) {
            bits.Fail("net id out of range");
            break;
        }
        id += gap + 1;
        const bool inBase = bits.GetBool("in base");
        if (inBase && !base) bits.Fail("a delta without a base");
        std::uint32_t length = 0;
        if (!inBase) length = bits.GetExpGolomb(kLengthOrder, "object length");
        if (bits.Failed()) break;
        const std::vector<SyncVarBase*>* fields = fieldsOf(id);
        if (!fields) {
            // Its spawn is still on its way: step over it, apply the rest.
            if (inBase) return Result::Skipped;  // a delta of an object just removed here: no length to skip by
            for (std::uint32_t left = length; left > 0 && !bits.Failed();) {
                // Get() fills a 32-bit value, so a length of 70 is skipped as 32, 32 and 6 bits.
                const int n = static_cast<int>(std::min<std::uint32_t>(left, 32));
                bits.Get(n, "unknown object");
                left -= static_cast<std::uint32_t>(n);
            }
            whole = false;
            continue;
        }
        const std::size_t start = bits.Position();
        // A delta whose base entry this client dropped: read it to keep going, use none of it.
        bool keep = true;
        for (std::size_t f = 0; f < fields->size() && inBase; ++f)
            if (!base->Find(MovementKey(id, f))) keep = false;
        whole = whole && keep;
        for (std::size_t f = 0; f < fields->size() && !bits.Failed(); ++f) {
            SyncVarBase* field = (*fields)[f];
            MovementEntry entry{MovementKey(id, f), {0, 0, 0}};
            const MovementEntry* old = inBase ? base->Find(entry.key) : nullptr;
            static const MovementEntry kNone{0, {0, 0, 0}};
            // Zeros stand in for the lost values. The lengths of the codes do not depend on them,
            // so the reader stays aligned for the next object.
            if (inBase && !old) old = &kNone;
            const std::uint32_t steps = field->StepCount();
            const std::int64_t span = static_cast<std::int64_t>(steps) + 1;
            for (int c = 0; c < field->QuantizedComponents() && !bits.Failed(); ++c) {
                std::int64_t v = 0;
                if (!old) {
                    // The width is that of the highest index: 1000 steps take 10 bits. A field
                    // with 0 steps still takes 1 bit, as the sender writes it.
                    v = bits.Get(std::max(1, static_cast<int>(std::bit_width(steps))), "step index");
                } else {
                    v = old->index[c];
                    if (bits.GetBool("changed")) {
                        const bool negative = bits.GetBool("sign");
                        const std::int64_t magnitude = static_cast<std::int64_t>(bits.GetExpGolomb(deltaOrder, "delta")) + 1;
                        if (field->Wraps()) {
                            if (magnitude > span / 2) bits.Fail("angle delta larger than half a turn");
                            // A remainder can be negative in C++, so span is added before the
                            // second one. With 359 steps span is 360: 350 plus 20 gives 10, and 10
                            // minus 20 gives 350.
                            v = ((v + (negative ? -magnitude : magnitude)) % span + span) % span;
                        } else {
                            v += negative ? -magnitude : magnitude;
                        }
                    }
                }
                // Tested only for kept objects, since a delta laid on the substitute zeros can
                // leave the range.
                if (keep && (v < 0 || v > steps)) bits.Fail("step index " + std::to_string(v) + " outside the declared range");
                entry.index[c] = static_cast<std::uint32_t>(v);
            }
            if (!keep) continue;
            entries_.push_back(entry);
            Change change{field, {entry.index[0], entry.index[1], entry.index[2]}};
            changes_.push_back(change);
        }
        if (!inBase && !bits.Failed() && bits.Position() - start != length)
            bits.Fail("object " + std::to_string(id) + " took " + std::to_string(bits.Position() - start) + " bits, not " +
                      std::to_string(length));
    }
    bits.ExpectEnd("snapshot");
    if (bits.Failed()) {
        r.Fail("movement snapshot " + std::to_string(sequence) + ": " + bits.Error());
        return Result::Malformed;
    }
    // With a base, back is 1 to 31, so this slot is not the base's and the merge below can still
    // read it: sequence 40 on a base 8 back writes slot 8 and reads slot 0.
    MovementRecord& record = received_[sequence % kMovementHistory];
    newest_ = sequence;
    for (const Change& c : changes_) c.field->ApplyStepIndices(c.index);
    if (!whole) {
        // The server's record of it holds what this client skipped: never a base.
        record.sequence = 0;
        record.entries.clear();
        return Result::Partial;
    }
    record.entries = base ? MergeMovement(base->entries, entries_) : entries_;
    // Objects this client no longer has leave the record, as they leave the server's.
    NetworkId checked = 0;
    bool have = true;
    // Entries of one object are adjacent, so remembering the last id asks fieldsOf once per
    // object. The initial 0 matches no decoded entry, as ids start at 1.
    std::erase_if(record.entries, [&](const MovementEntry& e) {
        const NetworkId entryId = MovementKeyId(e.key);
        if (entryId != checked) {
            checked = entryId;
            have = fieldsOf(entryId) != nullptr;
        }
        return !have;
    });
    record.sequence = sequence;
    return Result::Applied;
}
