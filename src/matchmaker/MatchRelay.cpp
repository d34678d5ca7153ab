/*
 * Runs an epoll loop over one main UDP socket, one socket per client session and an eventfd that
 * ends a wait early. A datagram that passes the relay-message test goes to the control handlers,
 * and the rest is forwarded only through an open session. Joining creates a session in several
 * maps at once, the host's Open marks it open, and closing it undoes all of those entries
 * together. The registry decides who may register or join, and its queued events are applied
 * before datagrams are read, so ended matches lose their sessions first. Open has to succeed
 * before PollOnce does anything.
 */
#include "matchmaker/MatchRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "matchmaker/MatchRegistry.h"
#include "matchmaker/SecureRandom.h"
#include "matchmaker/ServiceLog.h"

namespace {

// These tags share epoll's 64-bit user data with session ids. Session ids are 32 bits wide and
// skip 0, so neither 0 nor 1 << 32 can be mistaken for one.
constexpr std::uint64_t kMainTag = 0;
constexpr std::uint64_t kWakeTag = 1ull << 32;
// Datagrams read from one socket before the others get a turn.
constexpr int kBatch = 256;
// Timers run at most this often.
constexpr auto kMaintenanceInterval = std::chrono::milliseconds(50);

// NetAddress holds the address and port in host byte order while sockaddr_in needs network order.
// The swap happens here and in FromSockaddr, so the maps and comparisons work on host-order
// values.
sockaddr_in ToSockaddr(const NetAddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.ipv4);
    sa.sin_port = htons(a.port);
    return sa;
}

NetAddress FromSockaddr(const sockaddr_in& sa) { return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)}; }

std::uint64_t Key(const NetAddress& a) { return (static_cast<std::uint64_t>(a.ipv4) << 16) | a.port; }

std::string Id(std::uint64_t matchId) { return RelayMessage::FormatMatchId(matchId); }

// A non-blocking UDP socket bound to host:port; -1 on failure (errno set).
int BindUdp(std::uint32_t ipv4, int port, std::uint16_t& boundPort) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Asks for 1 MiB in each direction to ride out bursts between two polls. The kernel may grant
    // less, and a failure is ignored because the socket still works with its default buffers.
    const int buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ipv4);
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // close may overwrite errno, and callers print it as the reason the bind failed.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    // With port 0 the system picks the port, so the real one is read back. Session sockets depend
    // on this, as their port is what the host is told.
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    boundPort = ntohs(sa.sin_port);
    return fd;
}

}  // namespace

MatchRelay::MatchRelay(const MatchmakerSettings& settings, MatchRegistry& registry, ServiceLog& log)
    : settings_(settings), registry_(registry), log_(log) {}

MatchRelay::~MatchRelay() {
    // Session has no destructor that closes its socket, so live sessions are closed by hand. The
    // members are not told and their seats are not released here.
    for (auto& [id, s] : sessions_)
        if (s->fd >= 0) close(s->fd);
    if (mainFd_ >= 0) close(mainFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    if (epollFd_ >= 0) close(epollFd_);
}

// All session ages and timeouts are measured on this clock, so they follow the injected one when
// the settings supply it.
MatchRelay::TimePoint MatchRelay::Now() const {
    return settings_.clock ? settings_.clock() : std::chrono::steady_clock::now();
}

bool MatchRelay::Open(const std::string& bindAddress, int port) {
    if (mainFd_ >= 0) return true;  // a service started again keeps its relay
    // Only the address part of the result is used. The port given here is arbitrary, since the
    // real one goes to BindUdp separately.
    const auto bind = NetAddress::Resolve(bindAddress, 1);
    if (!bind || bindAddress.find(':') != std::string::npos) {
        log_.Error("relay: cannot use bind address \"" + bindAddress + "\" (an IPv4 address or name is needed)");
        return false;
    }
    bindHost_ = bind->ipv4;
    std::uint16_t bound = 0;
    mainFd_ = BindUdp(bindHost_, port, bound);
    if (mainFd_ < 0) {
        log_.Error("relay: cannot bind UDP " + bindAddress + ":" + std::to_string(port) + ": " + std::strerror(errno));
        return false;
    }
    port_ = bound;
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        log_.Error(std::string("relay: cannot create its event queue: ") + std::strerror(errno));
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kMainTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, mainFd_, &ev);
    ev.data.u64 = kWakeTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    return true;
}

// The eventfd adds up the writes, so several wakes before the next poll end one wait and are
// cleared by a single read. A wake sent while nobody is waiting is kept and ends the next wait at
// once.
void MatchRelay::Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
}

// Each counter is read on its own, so the values may come from slightly different moments and need
// not add up exactly.
MatchRelayStats MatchRelay::Stats() const {
    MatchRelayStats s;
    s.toHost = toHost_.load(std::memory_order_relaxed);
    s.toClient = toClient_.load(std::memory_order_relaxed);
    s.dropped = dropped_.load(std::memory_order_relaxed);
    s.malformed = malformed_.load(std::memory_order_relaxed);
    s.refused = refused_.load(std::memory_order_relaxed);
    s.sessionsOpened = sessionsOpened_.load(std::memory_order_relaxed);
    s.sessionsClosed = sessionsClosed_.load(std::memory_order_relaxed);
    s.sessions = sessionCount_.load(std::memory_order_relaxed);
    return s;
}

template <class Why>
void MatchRelay::NoteBad(std::atomic<std::uint64_t>& counter, const NetAddress& from, Why why) {
    // Anyone can send to the relay: report the first few, then now and then, never a flood
    // (and build the text only when it is reported).
    const auto n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    // Reports numbers 1 to 5, then 1000, 2000 and so on. The count belongs to the counter passed
    // in, so a flood of one kind does not silence the first reports of another.
    if (n <= 5 || n % 1000 == 0)
        log_.Warning("relay: dropped datagram from " + from.ToString() + ": " + why() + " (" + std::to_string(n) +
                     " so far)");
}

void MatchRelay::PollOnce(int timeoutMs) {
    if (epollFd_ < 0) return;
    epoll_event events[64];
    const int n = epoll_wait(epollFd_, events, 64, timeoutMs);
    // Read after the wait, so the time spent waiting counts towards the timeouts checked below.
    // When epoll_wait fails, n is -1, the loop is skipped and the timers still run.
    const TimePoint now = Now();
    // Ended matches and departed players first: nothing more is forwarded for them.
    if (registry_.HasRelayEvents()) ApplyRelayEvents();
    for (int i = 0; i < n; ++i) {
        const std::uint64_t tag = events[i].data.u64;
        if (tag == kMainTag) {
            DrainMain(now);
        } else if (tag == kWakeTag) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto r = read(wakeFd_, &count, sizeof count);
        } else {
            // The tag is an id and not a pointer, because the session may have been closed after
            // epoll_wait filled the array. DrainSession then simply does not find it.
            DrainSession(static_cast<std::uint32_t>(tag), now);
        }
    }
    // The flag forces the first run whatever the clock's starting value is. Timers run only when a
    // poll returns, so timeoutMs also bounds how late they can be.
    if (!maintainedOnce_ || now - lastMaintenance_ >= kMaintenanceInterval) Maintain(now);
}

void MatchRelay::DrainMain(TimePoint now) {
    // Stopping at the batch limit loses nothing: epoll is level-triggered here, so a socket with
    // datagrams left is reported again by the next poll.
    for (int i = 0; i < kBatch; ++i) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        // MSG_TRUNC makes recvfrom return the datagram's full length even when the buffer held
        // only part of it. A 5000-byte datagram returns 5000 with 4096 bytes stored, and the size
        // check below drops it instead of forwarding a cut-off packet.
        const ssize_t n = recvfrom(mainFd_, buffer_.data(), buffer_.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) return;  // EAGAIN: drained
        const NetAddress from = FromSockaddr(sa);
        if (static_cast<std::size_t>(n) > buffer_.size()) {
            NoteBad(dropped_, from, [&] { return "oversized (" + std::to_string(n) + " bytes)"; });
            continue;
        }
        const std::span<const std::uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(n));
        if (RelayMessage::IsRelayDatagram(bytes)) {
            HandleControl(from, bytes, now);
            continue;
        }
        Session* s = nullptr;
        // The inner lookup is not checked because byClient_ and sessions_ are filled and erased
        // together. An entry in byClient_ without its session would break this line.
        if (auto it = byClient_.find(Key(from)); it != byClient_.end()) s = sessions_.find(it->second)->second.get();
        if (!s || !s->open) {
            NoteBad(dropped_, from, [&] { return std::string(s ? "client not admitted yet" : "not an admitted client"); });
            continue;
        }
        const sockaddr_in to = ToSockaddr(s->host);
        if (sendto(s->fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0)
            toHost_.fetch_add(1, std::memory_order_relaxed);
        // Both directions refresh the same time, so traffic either way keeps the session from
        // going idle.
        s->lastActivity = now;
    }
}

void MatchRelay::DrainSession(std::uint32_t sessionId, TimePoint now) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;  // closed earlier in this batch
    // The reference stays valid for the whole loop, since nothing called from it closes a session.
    // A handler that did so would have to end the loop.
    Session& s = *it->second;
    for (int i = 0; i < kBatch; ++i) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const ssize_t n =
            recvfrom(s.fd, buffer_.data(), buffer_.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) return;
        const NetAddress from = FromSockaddr(sa);
        if (static_cast<std::size_t>(n) > buffer_.size()) {
            NoteBad(dropped_, from, [&] { return "oversized (" + std::to_string(n) + " bytes)"; });
            continue;
        }
        const std::span<const std::uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(n));
        if (RelayMessage::IsRelayDatagram(bytes)) {
            HandleSessionControl(s, from, bytes);
            continue;
        }
        // Knowing the port is not enough: only the address that proved itself with the session
        // secret may send to the client through it.
        if (!s.open || from != s.host) {
            NoteBad(dropped_, from, [&] { return "not the host of relay port " + std::to_string(s.port); });
            continue;
        }
        SendFromMain(s.client, bytes);
        toClient_.fetch_add(1, std::memory_order_relaxed);
        s.lastActivity = now;
    }
}

void MatchRelay::SendFromMain(const NetAddress& to, std::span<const std::uint8_t> bytes) {
    const sockaddr_in sa = ToSockaddr(to);
    sendto(mainFd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

void MatchRelay::SendControl(int fd, const NetAddress& to, const RelayMessage& m) {
    const auto bytes = m.Encode();
    const sockaddr_in sa = ToSockaddr(to);
    sendto(fd, bytes.data.data(), bytes.size, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

void MatchRelay::Refuse(const NetAddress& to, std::uint64_t matchId, RelayRefusal refusal) {
    // Smaller than any request it answers, so it cannot amplify a spoofed sender's traffic.
    RelayMessage m;
    m.type = RelayMessageType::Refused;
    m.matchId = matchId;
    m.refusal = refusal;
    SendControl(mainFd_, to, m);
    refused_.fetch_add(1, std::memory_order_relaxed);
}

// Decides by message type what a control datagram on the main port does. One that fails to decode
// or has another type is counted and logged but gets no answer.
void MatchRelay::HandleControl(const NetAddress& from, std::span<const std::uint8_t> bytes, TimePoint now) {
    RelayMessage m;
    std::string error;
    if (!RelayMessage::Decode(bytes, m, error)) {
        NoteBad(malformed_, from, [&] { return error; });
        return;
    }
    switch (m.type) {
        case RelayMessageType::Register: HandleRegister(from, m, now); break;
        case RelayMessageType::Join: HandleJoin(from, m, now); break;
        default:
            NoteBad(malformed_, from, [&] { return std::string("unexpected ") + RelayMessage::TypeName(m.type) + " on the main port"; });
            break;
    }
}

void MatchRelay::HandleRegister(const NetAddress& from, const RelayMessage& m, TimePoint now) {
    // The token is checked on each renewal too, so a registration cannot be refreshed once the
    // registry stops accepting its token.
    if (auto refusal = registry_.VerifyHost(m.matchId, m.token)) {
        NoteBad(refusalsNoted_, from, [&] {
            return "host registration for match " + Id(m.matchId) + " refused: " + RelayMessage::RefusalName(*refusal);
        });
        Refuse(from, m.matchId, *refusal);
        return;
    }
    // try_emplace keeps an existing entry, so one match has one registration and a renewal from a
    // new address replaces the old one. The address must be stored before the notices go out
    // below, because SendNotice reads it from hosts_.
    auto [it, added] = hosts_.try_emplace(m.matchId);
    HostRegistration& host = it->second;
    if (added || host.address != from)
        log_.Info("relay: host of match " + Id(m.matchId) + " registered from " + from.ToString());
    host.address = from;
    host.lastSeen = now;
    RelayMessage ack;
    ack.type = RelayMessageType::Registered;
    ack.matchId = m.matchId;
    SendControl(mainFd_, from, ack);
    // Clients that arrived before their host get their notices now.
    for (auto& [id, s] : sessions_)
        if (s->matchId == m.matchId && !s->open) SendNotice(*s, now);
}

void MatchRelay::HandleJoin(const NetAddress& from, const RelayMessage& m, TimePoint now) {
    // This check must come before the token is redeemed. A token is good for one redemption, so a
    // repeated Join that got that far would be refused although its session exists.
    if (auto it = byClient_.find(Key(from)); it != byClient_.end()) {
        // A repeated Join (its answer was lost, or the host has not opened yet).
        Session& s = *sessions_.find(it->second)->second;
        // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing of an answer
        // does not tell how much of a token was right.
        const bool same = s.matchId == m.matchId && CRYPTO_memcmp(s.token.data(), m.token.data(), 16) == 0;
        if (!same) {
            Refuse(from, m.matchId, RelayRefusal::Full);
        } else if (s.open) {
            RelayMessage ok;
            ok.type = RelayMessageType::Admitted;
            ok.matchId = s.matchId;
            SendControl(mainFd_, from, ok);
        }
        // A matching repeat for a session that is not open yet gets no answer. The client hears
        // Admitted when the host's Open arrives.
        return;
    }
    const auto fromAddress = perAddress_.find(from.ipv4);
    // Both limits are checked before the token is redeemed, so a client turned away here has not
    // used it up and can try again while it is still valid.
    if (sessions_.size() >= settings_.relayMaxSessions ||
        (fromAddress != perAddress_.end() &&
         fromAddress->second >= static_cast<int>(settings_.relayMaxSessionsPerAddress))) {
        NoteBad(refusalsNoted_, from, [] { return std::string("no relay session left for this address"); });
        Refuse(from, m.matchId, RelayRefusal::Full);
        return;
    }
    const auto ofMatch = perMatch_.find(m.matchId);
    if (auto refusal =
            registry_.RedeemJoinToken(m.matchId, m.token, ofMatch == perMatch_.end() ? 0 : ofMatch->second)) {
        NoteBad(refusalsNoted_, from, [&] {
            return "join of match " + Id(m.matchId) + " refused: " + RelayMessage::RefusalName(*refusal);
        });
        Refuse(from, m.matchId, *refusal);
        return;
    }
    auto session = std::make_unique<Session>();
    session->fd = BindUdp(bindHost_, 0, session->port);
    if (session->fd < 0) {
        log_.Error(std::string("relay: cannot open a session socket: ") + std::strerror(errno));
        // The token is already redeemed at this point, so the seat must be handed back or it would
        // stay taken with no session behind it.
        registry_.ReleaseMember(m.matchId, m.token, "relay out of sockets");
        Refuse(from, m.matchId, RelayRefusal::Full);
        return;
    }
    // When the 32-bit counter wraps after 4294967295 it passes 0, which is the main socket's tag,
    // and ids still in use by long-lived sessions. Both are skipped.
    do session->id = nextSessionId_++;
    while (session->id == 0 || sessions_.count(session->id) != 0);
    session->matchId = m.matchId;
    session->token = m.token;
    session->secret = SecureRandom::Token();
    session->client = from;
    session->created = now;
    session->lastActivity = now;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = session->id;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, session->fd, &ev);
    // Taken before the unique_ptr is moved into the map. The session itself stays where it is on
    // the heap, so the reference remains good afterwards.
    Session& s = *session;
    // These three maps and sessions_ describe the same set of sessions. CloseSession reverses each
    // step, so a new index added here needs its counterpart there.
    byClient_[Key(from)] = s.id;
    ++perAddress_[from.ipv4];
    ++perMatch_[s.matchId];
    sessions_.emplace(s.id, std::move(session));
    sessionsOpened_.fetch_add(1, std::memory_order_relaxed);
    sessionCount_.store(sessions_.size(), std::memory_order_relaxed);
    log_.Info("relay: client " + from.ToString() + " joining match " + Id(s.matchId) + " on relay port " +
              std::to_string(s.port));
    SendNotice(s, now);
}

// Tells the registered host which port and secret belong to a waiting client. It goes out from the
// main socket, which the host has already sent to when it registered. Datagrams can be lost, so
// Maintain repeats it until the session opens.
void MatchRelay::SendNotice(Session& s, TimePoint now) {
    auto host = hosts_.find(s.matchId);
    if (host == hosts_.end()) return;  // sent when the host registers
    RelayMessage notice;
    notice.type = RelayMessageType::ClientNotice;
    notice.matchId = s.matchId;
    notice.session = s.id;
    notice.port = s.port;
    notice.token = s.secret;
    SendControl(mainFd_, host->second.address, notice);
    s.lastNotice = now;
}

void MatchRelay::HandleSessionControl(Session& s, const NetAddress& from, std::span<const std::uint8_t> bytes) {
    RelayMessage m;
    std::string error;
    if (!RelayMessage::Decode(bytes, m, error)) {
        NoteBad(malformed_, from, [&] { return error; });
        return;
    }
    // The match, the session id and the secret must all agree. The sender's address is not
    // compared with the registered one, since it may differ, so the secret is what identifies the
    // host.
    if (m.type != RelayMessageType::Open || m.matchId != s.matchId || m.session != s.id ||
        CRYPTO_memcmp(m.token.data(), s.secret.data(), s.secret.size()) != 0) {
        NoteBad(malformed_, from, [&] { return "not a valid Open for relay port " + std::to_string(s.port); });
        return;
    }
    if (s.open && from == s.host) return;  // a repeat
    // The host's router may map each destination to its own port, so the host's address for
    // this session is where its Open came from, not where it registered from.
    s.host = from;
    // Admitted is sent only on the first Open. A later valid Open from another address just moves
    // the host side, and a client that missed the answer gets it by repeating its Join.
    if (!s.open) {
        s.open = true;
        log_.Info("relay: client " + s.client.ToString() + " admitted to match " + Id(s.matchId) + " (host " +
                  from.ToString() + " via relay port " + std::to_string(s.port) + ")");
        RelayMessage ok;
        ok.type = RelayMessageType::Admitted;
        ok.matchId = s.matchId;
        SendControl(mainFd_, s.client, ok);
    }
}

// Removes a session from epoll and from every map. Pass releaseMember as false when the registry
// itself reported the end, because it has then already dealt with the seat. An unknown id is
// ignored.
void MatchRelay::CloseSession(std::uint32_t sessionId, const char* why, bool releaseMember) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    Session& s = *it->second;
    log_.Info("relay: session of client " + s.client.ToString() + " in match " + Id(s.matchId) + " closed (" + why +
              ")");
    if (releaseMember) registry_.ReleaseMember(s.matchId, s.token, why);
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, s.fd, nullptr);
    close(s.fd);
    byClient_.erase(Key(s.client));
    // Entries are erased when their count reaches zero, so the maps hold only addresses and
    // matches with live sessions and do not grow with every client ever seen.
    if (auto a = perAddress_.find(s.client.ipv4); a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
    if (auto m = perMatch_.find(s.matchId); m != perMatch_.end() && --m->second == 0) perMatch_.erase(m);
    // Destroys the session, so s must not be used after this line. The log, the release and the
    // map keys above all read from it.
    sessions_.erase(it);
    sessionsClosed_.fetch_add(1, std::memory_order_relaxed);
    sessionCount_.store(sessions_.size(), std::memory_order_relaxed);
}

void MatchRelay::ApplyRelayEvents() {
    for (const RelayEvent& e : registry_.TakeRelayEvents()) {
        // Ids are collected first because CloseSession erases from sessions_, which would
        // invalidate the iterator of the loop below.
        std::vector<std::uint32_t> doomed;
        for (auto& [id, s] : sessions_) {
            if (s->matchId != e.matchId) continue;
            // A match that ended takes all its sessions with it, while a departed member takes
            // only the one whose join token matches. An event without a matching session closes
            // nothing.
            if (e.kind == RelayEvent::Kind::MatchEnded ||
                CRYPTO_memcmp(s->token.data(), e.token.data(), e.token.size()) == 0)
                doomed.push_back(id);
        }
        const char* why = e.kind == RelayEvent::Kind::MatchEnded ? "match ended" : "player left";
        for (auto id : doomed) CloseSession(id, why, false);
        if (e.kind == RelayEvent::Kind::MatchEnded) hosts_.erase(e.matchId);
    }
}

void MatchRelay::Maintain(TimePoint now) {
    maintainedOnce_ = true;
    lastMaintenance_ = now;
    // Expiry runs first and its events are applied at once, so sessions of a match that has just
    // run out are closed as ended, and the loop below neither sends notices for them nor releases
    // their seats.
    registry_.ExpireDue();
    if (registry_.HasRelayEvents()) ApplyRelayEvents();
    std::vector<std::pair<std::uint32_t, const char*>> doomed;
    for (auto& [id, s] : sessions_) {
        if (!s->open) {
            // With a timeout of 10 s and a notice interval of 1 s, a waiting client's host is
            // notified about once a second, and past 10 s the client is refused. The refusal is
            // sent here while the session still holds the client's address.
            if (now - s->created > settings_.relayAdmissionTimeout) {
                Refuse(s->client, s->matchId, RelayRefusal::HostUnreachable);
                doomed.emplace_back(id, "the host never opened its side");
            } else if (now - s->lastNotice >= settings_.relayNoticeInterval) {
                SendNotice(*s, now);
            }
        } else if (now - s->lastActivity > settings_.relayIdleTimeout) {
            doomed.emplace_back(id, "idle");
        }
    }
    // The registry does not know about these endings, so their seats are released. The reasons are
    // string literals, so the stored pointers are still good here.
    for (auto [id, why] : doomed) CloseSession(id, why, true);
    for (auto it = hosts_.begin(); it != hosts_.end();) {
        // Only the registration goes. Open sessions carry the host's address themselves and keep
        // forwarding, while waiting ones get no notice until the host registers again.
        if (now - it->second.lastSeen > settings_.relayHostTimeout) {
            log_.Info("relay: host of match " + Id(it->first) + " stopped renewing its registration");
            it = hosts_.erase(it);
        } else {
            ++it;
        }
    }
}
