/*
 * Builds each snapshot in two passes over the same data. Write() first compares the objects with
 * the record Base() returns and collects ids, gaps, deltas and new entries; only then can it pick
 * the code orders and emit the bits. The result is stored in the ring sent_ under its sequence,
 * where it can become a base once Acknowledge() accepts that number. Both passes must derive the
 * same deltas, and the bit layout must match what the receiver reads.
 */
#include "platform/net/MovementSender.h"

#include <bit>
#include <cstdlib>

#include "platform/net/NetMessageType.h"
#include "platform/net/NetWriter.h"
#include "platform/net/SyncVar.h"

// next_ is left alone, so numbering goes on and sequences stay unique. A late acknowledgement from
// before the reset finds its slot cleared and is ignored.
void MovementSender::Reset() {
    for (MovementRecord& r : sent_) {
        r.sequence = 0;
        r.entries.clear();
    }
    acked_ = 0;
}

void MovementSender::Acknowledge(std::uint32_t sequence) {
    // Refuses zero, anything not newer than the current base, and numbers not sent yet. The next
    // check refuses a record whose slot has since been reused or cleared.
    if (sequence == 0 || sequence <= acked_ || sequence >= next_) return;
    if (sent_[sequence % kMovementHistory].sequence != sequence) return;
    acked_ = sequence;
}

const MovementRecord* MovementSender::Base() const {
    // next_ is the number the coming snapshot will get, so the difference is the distance written
    // on the wire, which must stay below 32. With next_ at 40, an acknowledged 9 still serves (31
    // back) but 8 does not.
    if (acked_ == 0 || next_ - acked_ >= kMovementHistory) return nullptr;  // the client may have dropped it
    const MovementRecord& r = sent_[acked_ % kMovementHistory];
    return r.sequence == acked_ ? &r : nullptr;
}

namespace {

// Must agree with PutExpGolomb(): k low bits, a run of zeros, then the rest in binary. For v = 9
// and k = 2 the rest is 3, two bits wide, which gives 2 + 2 + 1 = 5 bits.
int ExpGolombLength(std::uint32_t v, int k) {
    const std::uint64_t rest = (static_cast<std::uint64_t>(v) >> k) + 1;
    return k + 2 * (static_cast<int>(std::bit_width(rest)) - 1) + 1;
}

// The order (0 up to `most`) that codes `values` in the fewest bits.
int BestOrder(const std::vector<std::uint32_t>& values, int most) {
    int best = 0;
    std::uint64_t bestBits = ~0ull;
    for (int k = 0; k <= most; ++k) {
        std::uint64_t bits = 0;
        for (std::uint32_t v : values) bits += static_cast<std::uint64_t>(ExpGolombLength(v, k));
        // Strictly less, so a tie keeps the lower order and an empty list gives 0. For the single
        // value 9, orders 0 to 3 cost 7, 6, 5 and 6 bits, so 2 wins.
        if (bits < bestBits) {
            bestBits = bits;
            best = k;
        }
    }
    return best;
}

}  // namespace

bool MovementSender::Write(NetWriter& w, std::span<const MovementObject> objects, std::vector<NetworkId>& written) {
    const MovementRecord* base = Base();
    changes_.clear();
    gaps_.clear();
    deltas_.clear();
    plan_.clear();
    // First what to send: the objects that differ from the base, with each component as a
    // delta (0: unchanged) or, without a base entry, its step index.
    NetworkId previous = 0;
    for (const MovementObject& object : objects) {
        const auto& fields = *object.fields;
        // Without a base every object counts as different. With one, a single missing field or
        // changed component is enough, and the loops stop there.
        bool differs = !base;
        for (std::size_t f = 0; f < fields.size() && !differs; ++f) {
            const MovementEntry* old = base->Find(MovementKey(object.id, f));
            if (!old) differs = true;
            for (int c = 0; c < fields[f]->QuantizedComponents() && !differs; ++c)
                differs = old->index[c] != fields[f]->StepIndex(c);
        }
        // An id that does not ascend would make the gap below wrap around, so it is passed over,
        // as is id 0. Ids 5 and 9 give gaps 4 and 3.
        if (!differs || object.id <= previous) continue;
        gaps_.push_back(object.id - previous - 1);
        previous = object.id;
        written.push_back(object.id);
        // A delta only when the base has every field of the object; else all in full.
        bool inBase = base != nullptr;
        for (std::size_t f = 0; f < fields.size() && inBase; ++f) inBase = base->Find(MovementKey(object.id, f)) != nullptr;
        // Entries are added for all fields of a planned object, even unchanged ones, so the second
        // pass can find field f at firstChange + f.
        plan_.push_back(Planned{object.id, &fields, changes_.size(), inBase});
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const SyncVarBase& field = *fields[f];
            MovementEntry entry{MovementKey(object.id, f), {0, 0, 0}};
            const MovementEntry* old = inBase ? base->Find(entry.key) : nullptr;
            const std::int64_t span = static_cast<std::int64_t>(field.StepCount()) + 1;
            for (int c = 0; c < field.QuantizedComponents(); ++c) {
                entry.index[c] = field.StepIndex(c);
                if (!old) continue;
                std::int64_t d = static_cast<std::int64_t>(entry.index[c]) - old->index[c];
                if (field.Wraps()) {
                    // Brings the difference to the short way round. With a span of 8, going from 7
                    // to 1 is -6, which becomes 2. Exactly half a turn comes out positive, within
                    // the span / 2 the receiver accepts.
                    d %= span;
                    if (d > span / 2) d -= span;
                    if (d < -(span - 1) / 2) d += span;
                }
                if (d != 0) deltas_.push_back(static_cast<std::uint32_t>(std::llabs(d) - 1));
            }
            changes_.push_back(entry);
        }
    }
    // Leaves before next_ advances, so a call with nothing to send uses up no sequence number and
    // overwrites no record.
    if (changes_.empty()) return false;

    // Then the codes, with the orders that suit this snapshot's gaps and deltas.
    const int gapOrder = BestOrder(gaps_, 3);
    const int deltaOrder = BestOrder(deltas_, 7);
    bits_.Clear();
    bits_.Put(static_cast<std::uint32_t>(gapOrder), 2);
    bits_.Put(static_cast<std::uint32_t>(deltaOrder), 3);
    for (std::size_t p = 0; p < plan_.size(); ++p) {
        bits_.PutBool(true);
        bits_.PutExpGolomb(gaps_[p], gapOrder);
        const auto& fields = *plan_[p].fields;
        const bool inBase = plan_[p].inBase;
        bits_.PutBool(inBase);
        if (!inBase) {
            // Its length first: a client that does not have the object yet steps over it.
            std::uint32_t length = 0;
            for (const SyncVarBase* field : fields)
                length += static_cast<std::uint32_t>(field->QuantizedComponents()) *
                          static_cast<std::uint32_t>(std::max(1, static_cast<int>(std::bit_width(field->StepCount()))));
            bits_.PutExpGolomb(length, kLengthOrder);
        }
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const SyncVarBase& field = *fields[f];
            const MovementEntry& entry = changes_[plan_[p].firstChange + f];
            const MovementEntry* old = inBase ? base->Find(entry.key) : nullptr;
            const std::int64_t span = static_cast<std::int64_t>(field.StepCount()) + 1;
            for (int c = 0; c < field.QuantizedComponents(); ++c) {
                if (!old) {
                    bits_.Put(entry.index[c], std::max(1, static_cast<int>(std::bit_width(field.StepCount()))));
                    continue;
                }
                // Same folding as in the first pass; a different result here would no longer suit
                // the order chosen from deltas_.
                std::int64_t d = static_cast<std::int64_t>(entry.index[c]) - old->index[c];
                if (field.Wraps()) {
                    d %= span;
                    if (d > span / 2) d -= span;
                    if (d < -(span - 1) / 2) d += span;
                }
                bits_.PutBool(d != 0);
                if (d == 0) continue;
                bits_.PutBool(d < 0);
                bits_.PutExpGolomb(static_cast<std::uint32_t>(std::llabs(d) - 1), deltaOrder);
            }
        }
    }
    bits_.PutBool(false);
    lastBits_ = bits_.BitCount();

    const std::uint32_t sequence = next_++;
    MovementRecord& record = sent_[sequence % kMovementHistory];
    // Objects left out above equal the base, so their base entries still describe them. Base()
    // ensures that the base sits in another slot, so this assignment does not overwrite it.
    record.entries = base ? MergeMovement(base->entries, changes_) : changes_;
    // Objects this client no longer has (gone from its interest, destroyed) leave the record:
    // should one come back it is sent in full.
    std::erase_if(record.entries, [&, o = objects.begin()](const MovementEntry& e) mutable {
        // Entries and objects both ascend by id, so o only moves forward and one walk over the two
        // lists is enough.
        const NetworkId id = MovementKeyId(e.key);
        while (o != objects.end() && o->id < id) ++o;
        return o == objects.end() || o->id != id;
    });
    record.sequence = sequence;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::MovementSnapshot));
    w.WriteVarU32(sequence);
    w.WriteVarU32(base ? sequence - base->sequence : 0);
    w.WriteFixed(bits_.Bytes());
    return true;
}
