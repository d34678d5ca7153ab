/*
 * Keeps one match registered with a relay and opens the way for each client the relay announces.
 * Update sends by the clock, while HandleDatagram moves the state: the first Registered answer
 * slows the sending to the keep-alive pace, and Refused is final and silences Update. Ports
 * gathered from client notices are what IsRelayedPeer later compares a peer's address with.
 */
#include "platform/net/RelayHost.h"

#include "platform/log/Log.h"

RelayHost::RelayHost(RelayHooks hooks, NetAddress relay, std::uint64_t matchId, RelayToken hostToken,
                     RelayHostSettings settings)
    : hooks_(std::move(hooks)), relay_(relay), matchId_(matchId), hostToken_(hostToken), settings_(settings) {
    // The handler captures `this`, so it must not outlive the object; the destructor detaches it.
    if (hooks_.setHandler)
        hooks_.setHandler([this](const NetAddress& from, std::span<const std::uint8_t> bytes) {
            return HandleDatagram(from, bytes);
        });
}

RelayHost::~RelayHost() {
    if (hooks_.setHandler) hooks_.setHandler(nullptr);
}

void RelayHost::Update(std::chrono::steady_clock::time_point now) {
    if (state_ == State::Refused) return;
    // The first Update sends at once, whatever the clock reads.
    if (!sentOnce_ || now >= nextSend_) SendRegister(now);
}

void RelayHost::SendRegister(std::chrono::steady_clock::time_point now) {
    RelayMessage m;
    m.type = RelayMessageType::Register;
    m.matchId = matchId_;
    m.token = hostToken_;
    if (hooks_.send) hooks_.send(relay_, m.Encode().View());
    sentOnce_ = true;
    lastSend_ = now;
    // The wait counts from this send, so a late Update sends one datagram and doesn't catch up on
    // missed ones.
    nextSend_ = now + (state_ == State::Registered ? settings_.keepAliveInterval : settings_.retryInterval);
}

void RelayHost::Reject(const NetAddress& from, const std::string& why) {
    // Anyone can aim datagrams at a host's port: report the first few, then only now and then.
    ++rejected_;
    // Logs drops 1 to 5, then 1000, 2000 and so on.
    if (rejected_ <= 5 || rejected_ % 1000 == 0)
        Log::Warning("relay host: dropped datagram from " + from.ToString() + ": " + why + " (" +
                     std::to_string(rejected_) + " dropped)");
}

bool RelayHost::HandleDatagram(const NetAddress& from, std::span<const std::uint8_t> bytes) {
    // The relay talks from its main port and, for Open answers, is reached on its session
    // ports; every message to the host comes from the main port.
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
    switch (m.type) {
        case RelayMessageType::Registered:
            // Answers to later keep-alives find the state already changed and do nothing.
            if (state_ == State::Registering) {
                Log::Info("relay host: match " + RelayMessage::FormatMatchId(matchId_) + " registered with relay " +
                          relay_.ToString());
                state_ = State::Registered;
                // Replaces the retry time set by the last send: with the defaults, a registration
                // sent at 0 ms was due again at 500 ms and is now due at 5000 ms.
                nextSend_ = lastSend_ + settings_.keepAliveInterval;
            }
            break;
        case RelayMessageType::ClientNotice: {
            // After a refusal a notice still counts as handled, but gets no Open.
            if (state_ == State::Refused) break;
            RelayMessage open;
            open.type = RelayMessageType::Open;
            open.matchId = matchId_;
            open.session = m.session;
            open.token = m.token;
            // The session and secret go back unchanged, to the relay's address with the announced
            // port. A repeated notice is answered again; the set keeps its port once.
            NetAddress sessionPort = relay_;
            sessionPort.port = m.port;
            // Only the relay's own main port gets here, so the record holds what it announced.
            if (sessionPorts_.size() < 4096) sessionPorts_.insert(m.port);
            if (hooks_.send) hooks_.send(sessionPort, open.Encode().View());
            ++opensSent_;
            break;
        }
        case RelayMessageType::Refused:
            Log::Error("relay host: relay " + relay_.ToString() + " refused match " +
                       RelayMessage::FormatMatchId(matchId_) + ": " + RelayMessage::RefusalName(m.refusal));
            state_ = State::Refused;
            refusal_ = m.refusal;
            break;
        default: Reject(from, std::string("unexpected ") + RelayMessage::TypeName(m.type)); return false;
    }
    return true;
}

bool RelayHost::IsRelayedPeer(const std::string& addressText) const {
    // Peers are named by text, so each recorded port is put on the relay's address and formatted
    // the same way before comparing.
    for (std::uint16_t port : sessionPorts_) {
        NetAddress session = relay_;
        session.port = port;
        if (session.ToString() == addressText) return true;
    }
    return false;
}
