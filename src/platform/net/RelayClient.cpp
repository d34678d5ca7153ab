/*
 * Repeats a join request to the relay until an answer or the deadline settles the outcome. Update
 * sends the requests and watches the clock, while HandleDatagram, reached through the handler
 * installed at construction, takes the answers. Both change the state only while it is Joining, so
 * the first outcome is final: an admission arriving after the timeout changes nothing.
 */
#include "platform/net/RelayClient.h"

#include "platform/log/Log.h"

RelayClient::RelayClient(RelayHooks hooks, NetAddress relay, std::uint64_t matchId, RelayToken joinToken,
                         RelayClientSettings settings)
    : hooks_(std::move(hooks)), relay_(relay), matchId_(matchId), joinToken_(joinToken), settings_(settings) {
    // The handler captures this, so the destructor has to clear it before the object goes.
    if (hooks_.setHandler)
        hooks_.setHandler([this](const NetAddress& from, std::span<const std::uint8_t> bytes) {
            return HandleDatagram(from, bytes);
        });
}

RelayClient::~RelayClient() {
    if (hooks_.setHandler) hooks_.setHandler(nullptr);
}

void RelayClient::Update(std::chrono::steady_clock::time_point now) {
    if (state_ != State::Joining) return;
    if (!started_) {
        started_ = true;
        deadline_ = now + settings_.timeout;
        nextSend_ = now;
    }
    if (now >= deadline_) {
        state_ = State::TimedOut;
        Log::Error("relay client: relay " + relay_.ToString() + " did not admit this client to match " +
                   RelayMessage::FormatMatchId(matchId_) + " in time");
        return;
    }
    if (now < nextSend_) return;
    RelayMessage m;
    m.type = RelayMessageType::Join;
    m.matchId = matchId_;
    m.token = joinToken_;
    if (hooks_.send) hooks_.send(relay_, m.Encode().View());
    // Counted from now, so a long frame causes one request, not a burst. With the defaults, at
    // most 40 go out: at 0, 250, ... 9750 ms.
    nextSend_ = now + settings_.retryInterval;
}

void RelayClient::Reject(const NetAddress& from, const std::string& why) {
    ++rejected_;
    // Logs drops 1 to 5, then 1000, 2000 and so on, so a flood cannot fill the log.
    if (rejected_ <= 5 || rejected_ % 1000 == 0)
        Log::Warning("relay client: dropped datagram from " + from.ToString() + ": " + why + " (" +
                     std::to_string(rejected_) + " dropped)");
}

bool RelayClient::HandleDatagram(const NetAddress& from, std::span<const std::uint8_t> bytes) {
    // Checked before decoding, so only the relay's bytes are parsed.
    if (from != relay_) {
        Reject(from, "not the relay " + relay_.ToString());
        return false;
    }
    RelayMessage m;
    std::string error;
    if (!RelayMessage::Decode(bytes, m, error)) {
        Reject(from, error);
        return false;
    }
    if (m.matchId != matchId_) {
        Reject(from, "for another match " + RelayMessage::FormatMatchId(m.matchId));
        return false;
    }
    if (state_ != State::Joining) return true;  // late answers to earlier retries
    switch (m.type) {
        case RelayMessageType::Admitted:
            state_ = State::Admitted;
            Log::Info("relay client: admitted to match " + RelayMessage::FormatMatchId(matchId_) + " by relay " +
                      relay_.ToString());
            break;
        case RelayMessageType::Refused:
            state_ = State::Refused;
            refusal_ = m.refusal;
            Log::Error("relay client: relay " + relay_.ToString() + " refused to admit this client to match " +
                       RelayMessage::FormatMatchId(matchId_) + ": " + RelayMessage::RefusalName(m.refusal));
            break;
        // The state stays Joining here, so the retries go on.
        default: Reject(from, std::string("unexpected ") + RelayMessage::TypeName(m.type)); return false;
    }
    return true;
}
