#include "platform/net/MovementSender.h"

#include <cstdlib>

#include "platform/net/NetMessageType.h"
#include "platform/net/NetWriter.h"
#include "platform/net/SyncVar.h"

void MovementSender::Reset() {
    for (MovementRecord& r : sent_) {
        r.sequence = 0;
        r.entries.clear();
    }
    acked_ = 0;
}

void MovementSender::Acknowledge(std::uint32_t sequence) {
    if (sequence == 0 || sequence <= acked_ || sequence >= next_) return;
    if (sent_[sequence % kMovementHistory].sequence != sequence) return;
    acked_ = sequence;
}

const MovementRecord* MovementSender::Base() const {
    if (acked_ == 0 || next_ - acked_ >= kMovementHistory) return nullptr;  // the client may have dropped it
    const MovementRecord& r = sent_[acked_ % kMovementHistory];
    return r.sequence == acked_ ? &r : nullptr;
}

bool MovementSender::Write(NetWriter& w, std::span<const MovementObject> objects, std::vector<NetworkId>& written) {
    const MovementRecord* base = Base();
    bits_.Clear();
    changes_.clear();
    NetworkId previous = 0;
    for (const MovementObject& object : objects) {
        const auto& fields = *object.fields;
        // Unchanged since the base: nothing to send.
        bool differs = !base;
        for (std::size_t f = 0; f < fields.size() && !differs; ++f) {
            const MovementEntry* old = base->Find(MovementKey(object.id, f));
            if (!old) differs = true;
            for (int c = 0; c < fields[f]->QuantizedComponents() && !differs; ++c)
                differs = old->index[c] != fields[f]->StepIndex(c);
        }
        if (!differs || object.id <= previous) continue;
        bits_.PutBool(true);
        bits_.PutExpGolomb(object.id - previous - 1, 0);
        previous = object.id;
        written.push_back(object.id);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const SyncVarBase& field = *fields[f];
            MovementEntry entry{MovementKey(object.id, f), {0, 0, 0}};
            const MovementEntry* old = base ? base->Find(entry.key) : nullptr;
            const std::int64_t span = static_cast<std::int64_t>(field.StepCount()) + 1;
            for (int c = 0; c < field.QuantizedComponents(); ++c) {
                const std::uint32_t now = field.StepIndex(c);
                entry.index[c] = now;
                if (!old) {
                    bits_.Put(now, std::max(1, static_cast<int>(std::bit_width(field.StepCount()))));
                    continue;
                }
                std::int64_t d = static_cast<std::int64_t>(now) - old->index[c];
                if (field.Wraps()) {
                    d %= span;
                    if (d > span / 2) d -= span;
                    if (d < -(span - 1) / 2) d += span;
                }
                bits_.PutBool(d != 0);
                if (d == 0) continue;
                bits_.PutBool(d < 0);
                bits_.PutExpGolomb(static_cast<std::uint32_t>(std::llabs(d) - 1), kMovementDeltaOrder);
            }
            changes_.push_back(entry);
        }
    }
    if (changes_.empty()) return false;
    bits_.PutBool(false);
    lastBits_ = bits_.BitCount();

    const std::uint32_t sequence = next_++;
    MovementRecord& record = sent_[sequence % kMovementHistory];
    record.entries = base ? MergeMovement(base->entries, changes_) : changes_;
    record.sequence = sequence;
    w.WriteU8(static_cast<std::uint8_t>(NetMessageType::MovementSnapshot));
    w.WriteVarU32(sequence);
    w.WriteVarU32(base ? base->sequence : 0);
    w.WriteFixed(bits_.Bytes());
    return true;
}
