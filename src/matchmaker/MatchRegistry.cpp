/*
 * Keeps the running matches in memory: hosts create them and keep them alive, players list and
 * join them, and the relay redeems the join tokens. matches_ is keyed by creation order, which
 * makes listing oldest first, and byId_ leads from the public id to that key. Methods ending in
 * Locked need mutex_ held by the caller. Create and Join release it for the slow password hashing,
 * so they look up and check again afterwards what they decided before. The relay hears of ended
 * matches and departed players through a queue of events.
 */
#include "matchmaker/MatchRegistry.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>

#include "matchmaker/SecureRandom.h"
#include "matchmaker/ServiceLog.h"

namespace {

// The comparison takes the same time wherever the tokens differ, so its duration does not tell how
// much of a token was right.
bool SameToken(const RelayToken& a, const RelayToken& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

// Names are written into log lines, where a line break would split the entry. The cast matters
// where char is signed: bytes from 0x80 up would be negative and count as below 0x20, which would
// refuse UTF-8 names.
bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

double Seconds(std::chrono::milliseconds ms) { return std::chrono::duration<double>(ms).count(); }

// Whole seconds until `later`, at least one.
int SecondsUntil(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point later) {
    // Adding 999 rounds up: 1 ms gives 1 s and 1001 ms gives 2 s, so a client that waits this long
    // does not come back too early.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(later - now).count();
    return std::max(1, static_cast<int>((ms + 999) / 1000));
}

}  // namespace

// Password guesses and the creation of private matches draw on separate limiters, so using up one
// leaves the other untouched.
MatchRegistry::MatchRegistry(const MatchmakerSettings& settings, ServiceLog& log)
    : settings_(settings), log_(log),
      attempts_(settings.passwordAttemptBurst, settings.passwordAttemptRefill, settings.maxTrackedAddresses),
      passwordCreates_(settings.passwordCreateBurst, settings.passwordCreateRefill, settings.maxTrackedAddresses) {}

MatchRegistry::TimePoint MatchRegistry::Now() const {
    // A clock in the settings replaces the steady clock, and every timeout here then follows it.
    return settings_.clock ? settings_.clock() : std::chrono::steady_clock::now();
}

// The pointer holds only while the lock is held and the match is not ended. Callers that sweep
// with ExpireLocked therefore do so before the lookup, or drop the pointer after it.
MatchRegistry::Match* MatchRegistry::FindLocked(std::uint64_t id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    auto m = matches_.find(it->second);
    return m == matches_.end() ? nullptr : &m->second;
}

std::vector<MatchRegistry::Member>::iterator MatchRegistry::FindMember(Match& match, const RelayToken& token) {
    return std::find_if(match.members.begin(), match.members.end(),
                        [&](const Member& m) { return SameToken(m.token, token); });
}

void MatchRegistry::PushEventLocked(RelayEvent event) {
    relayEvents_.push_back(event);
    // The flag and the wake follow the push, so whoever they alert finds the event queued. The
    // wake runs under the lock, so it should be brief and not call back into the registry.
    hasRelayEvents_.store(true, std::memory_order_release);
    if (relayWake_) relayWake_();
}

void MatchRegistry::SetRelayWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    relayWake_ = std::move(wake);
}

std::vector<RelayEvent> MatchRegistry::TakeRelayEvents() {
    std::lock_guard lock(mutex_);
    std::vector<RelayEvent> events;
    // Queue and flag are cleared under one lock, so an event pushed meanwhile cannot end up queued
    // with its flag cleared.
    events.swap(relayEvents_);
    hasRelayEvents_.store(false, std::memory_order_release);
    return events;
}

void MatchRegistry::EndLocked(std::map<std::uint64_t, Match>::iterator it, const std::string& why) {
    const std::uint64_t id = it->second.id;
    // Members who never used their token still count against their address. Without this step
    // those counts would outlive the match and block later joins from there.
    for (const Member& m : it->second.members) ForgetUnusedLocked(m);
    log_.Info("match " + RelayMessage::FormatMatchId(id) + " \"" + it->second.name + "\" " + why);
    byId_.erase(id);
    // Erasing comes after the log line, which still reads the name, and the event uses the id
    // copied at the top.
    matches_.erase(it);
    PushEventLocked({RelayEvent::Kind::MatchEnded, id, {}});
}

void MatchRegistry::ExpireLocked(TimePoint now) {
    for (auto it = matches_.begin(); it != matches_.end();) {
        Match& match = it->second;
        if (now - match.lastHeartbeat > settings_.heartbeatTimeout) {
            // EndLocked erases the element, so the next iterator is taken first. Erasing from a
            // map leaves the others valid.
            auto next = std::next(it);
            EndLocked(it, "dropped: no heartbeat from its host for " +
                              std::to_string(static_cast<int>(Seconds(settings_.heartbeatTimeout))) + " s");
            it = next;
            continue;
        }
        // Timed-out tokens are remembered so that a late player hears that the token expired and
        // not that it is unknown. With a lifetime of 30 s a token leaves the members after 30 s
        // and this list after 60 s. Purging here first also makes room for those added below.
        std::erase_if(match.expired, [&](const Member& m) { return now - m.issued > 2 * settings_.joinTokenLifetime; });
        const auto before = match.members.size();
        std::erase_if(match.members, [&](const Member& m) {
            // Only unused tokens time out; an admitted player stays until leaving or until the
            // match ends.
            if (m.admitted || now - m.issued <= settings_.joinTokenLifetime) return false;
            ForgetUnusedLocked(m);
            // The list holds at most as many tokens as the match has places. One that no longer
            // fits is simply forgotten and is later refused as a bad token.
            if (match.expired.size() < static_cast<std::size_t>(match.size)) match.expired.push_back(m);
            return true;
        });
        if (match.members.size() != before)
            log_.Debug("match " + RelayMessage::FormatMatchId(match.id) + ": " +
                       std::to_string(before - match.members.size()) + " join token(s) unused in time");
        ++it;
    }
}

void MatchRegistry::ExpireDue() {
    std::lock_guard lock(mutex_);
    ExpireLocked(Now());
}

// Takes an unused token off its address's count, and must run before the member is erased or
// marked admitted. Admitted members were already taken off when they redeemed. An address that
// reaches zero is removed, so the map holds only addresses with open tokens.
void MatchRegistry::ForgetUnusedLocked(const Member& member) {
    if (member.admitted) return;
    auto it = unusedByAddress_.find(member.joiner);
    if (it != unusedByAddress_.end() && --it->second == 0) unusedByAddress_.erase(it);
}

std::size_t MatchRegistry::UnusedJoinTokens(const std::string& address) {
    std::lock_guard lock(mutex_);
    ExpireLocked(Now());
    auto it = unusedByAddress_.find(address);
    return it == unusedByAddress_.end() ? 0 : it->second;
}

// Gives the reason for refusing a new match, or nothing when there is room. The service-wide limit
// answers Unavailable and the per-address one TooManyRequests, both with a suggested wait of 30 s.
std::optional<MatchmakerResult> MatchRegistry::CreationRefusedLocked(const std::string& address) {
    if (matches_.size() >= settings_.maxMatches) {
        log_.Warning("matchmaker: refused a match from " + address + ": " + std::to_string(matches_.size()) +
                     " matches already");
        return MatchmakerResult{MatchmakerStatus::Unavailable, "too many matches", 30};
    }
    const auto fromAddress = static_cast<std::size_t>(
        std::count_if(matches_.begin(), matches_.end(), [&](const auto& m) { return m.second.creator == address; }));
    if (fromAddress >= settings_.maxMatchesPerAddress)
        return MatchmakerResult{MatchmakerStatus::TooManyRequests, "too many matches from this address", 30};
    return std::nullopt;
}

// Reserves the right to compute one password hash, limited per address and overall. Each slot
// granted must come back through GiveHashSlotLocked, or that address stays blocked.
std::optional<MatchmakerResult> MatchRegistry::TakeHashSlotLocked(const std::string& address) {
    auto& fromAddress = hashingByAddress_[address];
    if (fromAddress >= std::max(1, settings_.maxPasswordHashesPerAddress)) {
        log_.Debug("matchmaker: refused a password from " + address + ": one from there is being checked");
        return MatchmakerResult{MatchmakerStatus::TooManyRequests,
                                "a password from this address is being checked, try again shortly", 1};
    }
    const int limit = std::max(1, settings_.maxConcurrentPasswordHashes);
    // The slot is claimed first and returned if the limit was already reached: with a limit of 2,
    // a third caller reads 2, undoes its increment and is refused.
    if (hashing_.fetch_add(1, std::memory_order_acq_rel) >= limit) {
        hashing_.fetch_sub(1, std::memory_order_acq_rel);
        // The lookup above created an entry for a new address, and without a slot nothing would
        // ever remove it.
        if (fromAddress == 0) hashingByAddress_.erase(address);
        return MatchmakerResult{MatchmakerStatus::Unavailable, "busy checking passwords, try again shortly", 1};
    }
    ++fromAddress;
    return std::nullopt;
}

// Returns a slot. hashed is false when the request was turned away before any hashing, so hashes_
// counts only hashes really computed.
void MatchRegistry::GiveHashSlotLocked(const std::string& address, bool hashed) {
    hashing_.fetch_sub(1, std::memory_order_acq_rel);
    if (hashed) hashes_.fetch_add(1, std::memory_order_relaxed);
    auto it = hashingByAddress_.find(address);
    if (it != hashingByAddress_.end() && --it->second <= 0) hashingByAddress_.erase(it);
}

// Decides whether a guess at this match's password may be checked now, and through which door.
// When it returns nothing, the chosen door is occupied until JudgedMatchAttemptLocked is called
// with the same value.
std::optional<MatchmakerResult> MatchRegistry::TakeMatchAttemptLocked(Match& match, const std::string& address,
                                                                      TimePoint now, Door& door) {
    const bool judging = match.freeJudged > 0 || match.doorJudging || match.newcomerJudging;
    // A long quiet spell ends the streak: with a maximum delay of 60 s, after more than 240 s. It
    // is kept while guesses are being judged, since those were let in on the strength of the
    // present count.
    if (!judging && match.passwordFailures > 0 && now - match.lastPasswordFailure > 4 * settings_.matchPasswordMaxDelay) {
        match.passwordFailures = 0;
        match.failedAddresses.clear();
    }
    // Attempts being judged count against the free ones, so guesses arriving together cannot
    // all slip through; beyond them one at a time passes each open door.
    if (match.passwordFailures + match.freeJudged < std::max(0, settings_.matchPasswordFreeFailures)) {
        // With 3 free failures, 1 recorded and 1 being judged leave room for this one. The next
        // guess finds a sum of 3 and must use a door.
        ++match.freeJudged;
        door = Door::Free;
        return std::nullopt;
    }
    // The main door takes one guess at a time, from any address, once its delay has passed.
    if (now >= match.passwordDoorOpens && !match.doorJudging) {
        match.doorJudging = true;
        door = Door::Main;
        return std::nullopt;
    }
    // An address with no recorded failure in this streak has a door of its own, so wrong guesses
    // from elsewhere do not keep a new player out for the whole delay.
    const bool newcomer = std::find(match.failedAddresses.begin(), match.failedAddresses.end(), address) ==
                          match.failedAddresses.end();
    if (newcomer && now >= match.newcomerDoorOpens && !match.newcomerJudging) {
        match.newcomerJudging = true;
        // The interval runs from admission and not from the verdict, so newcomers pass at this
        // pace however their guesses turn out.
        match.newcomerDoorOpens = now + settings_.matchPasswordNewcomerInterval;
        door = Door::Newcomer;
        return std::nullopt;
    }
    // The wait offered is for the earliest door this address may use. If the main door opens in 40
    // s and the newcomer door in 5 s, a newcomer is told 5 and an address that failed before 40. A
    // door whose time has come but which is occupied gives 1.
    TimePoint opens = std::max(match.passwordDoorOpens, now);
    if (newcomer) opens = std::min(opens, std::max(match.newcomerDoorOpens, now));
    return MatchmakerResult{MatchmakerStatus::TooManyRequests, "too many wrong passwords for this match, try again later",
                            SecondsUntil(now, opens)};
}

// Records the verdict on a guess that TakeMatchAttemptLocked let in and frees its door. It must
// run for right and wrong guesses alike, as a door left occupied would admit nobody else.
void MatchRegistry::JudgedMatchAttemptLocked(Match& match, const std::string& address, Door door, bool right,
                                             TimePoint now) {
    switch (door) {
        case Door::Free: --match.freeJudged; break;
        case Door::Main: match.doorJudging = false; break;
        case Door::Newcomer: match.newcomerJudging = false; break;
    }
    if (right) {
        // The streak of wrong ones ends and the door opens.
        match.passwordFailures = 0;
        match.failedAddresses.clear();
        match.passwordDoorOpens = std::min(match.passwordDoorOpens, now);
        return;
    }
    // For a wrong free guess this replaces the place just released in freeJudged, so the sum
    // tested against the free failures stays the same.
    ++match.passwordFailures;
    match.lastPasswordFailure = now;
    if (std::find(match.failedAddresses.begin(), match.failedAddresses.end(), address) == match.failedAddresses.end()) {
        // Each address is listed once and the oldest is dropped beyond the cap. A dropped address
        // counts as a newcomer again.
        match.failedAddresses.push_back(address);
        while (match.failedAddresses.size() > std::max<std::size_t>(1, settings_.matchPasswordFailedAddresses))
            match.failedAddresses.pop_front();
    }
    // A wrong guess through the main door shuts it for at least the first delay, even while
    // free failures are still being judged: otherwise the order in which concurrent guesses
    // finish decides how many more slip through.
    if (door == Door::Main)
        match.passwordDoorOpens = std::max(match.passwordDoorOpens, now + settings_.matchPasswordDelay);
    const int beyond = match.passwordFailures - std::max(0, settings_.matchPasswordFreeFailures);
    if (beyond <= 0) return;
    auto delay = settings_.matchPasswordDelay;
    // The delay doubles with each failure past the free ones: with 3 free and a first delay of 1
    // s, the 4th failure gives 1 s, the 5th 2 s and the 6th 4 s. Stopping at the maximum also
    // keeps a long streak from overflowing the value.
    for (int i = 1; i < beyond && delay < settings_.matchPasswordMaxDelay; ++i) delay *= 2;
    delay = std::min(delay, settings_.matchPasswordMaxDelay);
    // Guesses finish in any order, so a verdict may only push the opening time later and never
    // shorten a delay already set.
    match.passwordDoorOpens = std::max(match.passwordDoorOpens, now + delay);
    // Once per shutting, not per refused guess: a flood of guesses is no flood of lines.
    log_.Warning("matchmaker: match " + RelayMessage::FormatMatchId(match.id) + " takes no password for " +
                 std::to_string(delay.count()) + " ms (" + std::to_string(match.passwordFailures) +
                 " wrong in a row)");
}

// Takes an unused token out of the match to make way for another, remembering it as expired if
// there is room. The iterator must point to a real member and is invalid afterwards, as are others
// into the vector at or behind it.
void MatchRegistry::DropUnusedLocked(Match& match, std::vector<Member>::iterator member) {
    ForgetUnusedLocked(*member);
    if (match.expired.size() < static_cast<std::size_t>(match.size)) match.expired.push_back(*member);
    match.members.erase(member);
}

// Tells why a join cannot have a seat, or nothing when it can. With take false it only looks; with
// take true it also removes the token that has to make way. Join looks before checking the
// password and takes afterwards, so a wrong password never costs another player a token.
std::optional<MatchmakerResult> MatchRegistry::SeatRefusedLocked(Match& match, const std::string& address,
                                                                 TimePoint now, bool take) {
    // Finds the unused token issued earliest among those accepted by the given test, or end when
    // there is none.
    auto oldest = [&](auto&& which) {
        auto found = match.members.end();
        for (auto it = match.members.begin(); it != match.members.end(); ++it)
            if (!it->admitted && which(*it) && (found == match.members.end() || it->issued < found->issued)) found = it;
        return found;
    };
    // The address's own unused tokens for this match: at the cap, its oldest makes way.
    const auto own = static_cast<std::size_t>(std::count_if(match.members.begin(), match.members.end(), [&](const Member& m) {
        return !m.admitted && m.joiner == address;
    }));
    if (own >= std::max<std::size_t>(1, settings_.maxUnusedJoinTokensPerAddressPerMatch)) {
        if (take) {
            log_.Debug("match " + RelayMessage::FormatMatchId(match.id) + ": a new join token from " + address +
                       " replaces its unused one");
            DropUnusedLocked(match, oldest([&](const Member& m) { return m.joiner == address; }));
        }
        // Replacing its own token leaves the number of members as it was, so the remaining limits
        // need no check.
        return std::nullopt;
    }
    // This cap counts the address's unused tokens across all matches, so one address cannot hold
    // places in many of them at once.
    if (auto it = unusedByAddress_.find(address);
        it != unusedByAddress_.end() && it->second >= settings_.maxUnusedJoinTokensPerAddress) {
        log_.Debug("matchmaker: refused a join from " + address + ": " + std::to_string(it->second) +
                   " join tokens from there not used yet");
        return MatchmakerResult{MatchmakerStatus::TooManyRequests, "too many unused join tokens from this address",
                                SecondsUntil(now, now + settings_.joinTokenLifetime)};
    }
    const auto unused = static_cast<std::size_t>(
        std::count_if(match.members.begin(), match.members.end(), [](const Member& m) { return !m.admitted; }));
    const long long seats = std::max(0, match.size - 1);
    const long long percent = std::clamp(settings_.maxUnusedJoinTokenPercent, 0, 100);
    // The share of seats that unused tokens may hold, rounded up and at least one. A size of 8
    // with 50 percent gives 7 seats and (350 + 99) / 100 = 4 tokens.
    const auto share = std::max<std::size_t>(1, static_cast<std::size_t>((seats * percent + 99) / 100));
    if (match.Current() < match.size && unused < share) return std::nullopt;
    // With no unused token the share is not reached, so the match itself is full of admitted
    // players. No token can make way, and no wait is suggested.
    if (unused == 0) return MatchmakerResult{MatchmakerStatus::Conflict, "match is full"};
    // Seats held by tokens nobody used: the oldest makes way once it has had its time.
    const auto stale = oldest([&](const Member& m) { return now - m.issued >= settings_.joinTokenGrace; });
    if (stale != match.members.end()) {
        if (take) {
            log_.Debug("match " + RelayMessage::FormatMatchId(match.id) + ": an unused join token from " +
                       stale->joiner + " makes way for one from " + address);
            DropUnusedLocked(match, stale);
        }
        return std::nullopt;
    }
    // At least one unused token exists here, so this is never end. The oldest is the first to
    // outlive its grace: issued 4 s ago with a grace of 10 s, the wait is 6 s.
    const auto first = oldest([](const Member&) { return true; });
    return MatchmakerResult{MatchmakerStatus::TooManyRequests, "players are joining this match, try again shortly",
                            SecondsUntil(now, first->issued + settings_.joinTokenGrace)};
}

std::size_t MatchRegistry::MatchCount() {
    std::lock_guard lock(mutex_);
    ExpireLocked(Now());
    return matches_.size();
}

// Checks the input and the limits, hashes the password without the lock, then checks the limits
// again and stores the match. The id and host token are written only on success.
MatchmakerResult MatchRegistry::Create(const std::string& name, int size, bool advertise, const std::string& password,
                                       const std::string& address, std::uint64_t& idOut, RelayToken& hostTokenOut) {
    if (name.empty() || name.size() > settings_.maxNameLength)
        return {MatchmakerStatus::BadRequest,
                "name must be 1 to " + std::to_string(settings_.maxNameLength) + " bytes"};
    if (HasControlCharacters(name)) return {MatchmakerStatus::BadRequest, "name contains control characters"};
    if (size < 1 || size > settings_.maxMatchSize)
        return {MatchmakerStatus::BadRequest, "size must be between 1 and " + std::to_string(settings_.maxMatchSize)};
    if (password.size() > settings_.maxPasswordLength)
        return {MatchmakerStatus::BadRequest,
                "password is longer than " + std::to_string(settings_.maxPasswordLength) + " bytes"};

    // The cheap limits first: the key derivation is slow on purpose.
    {
        std::lock_guard lock(mutex_);
        ExpireLocked(Now());
        if (auto refused = CreationRefusedLocked(address)) return *refused;
        if (!password.empty()) {
            if (auto busy = TakeHashSlotLocked(address)) return *busy;
            // The creation attempt is charged last, so a request refused as busy costs none. It is
            // not given back if the second check of the limits refuses the match.
            if (!passwordCreates_.TryTake(address, Now())) {
                GiveHashSlotLocked(address, false);
                log_.Warning("matchmaker: too many private matches created from " + address);
                return {MatchmakerStatus::TooManyRequests, "too many private matches from this address, try again later",
                        SecondsUntil(Now(), Now() + settings_.passwordCreateRefill)};
            }
        }
    }
    std::optional<PasswordHasher::Hash> hash;
    // Hashing runs outside the lock, so other requests go on meanwhile.
    if (!password.empty()) hash = PasswordHasher::Make(password, settings_.passwordIterations);

    std::lock_guard lock(mutex_);
    const TimePoint now = Now();
    // The slot goes back before any of the returns below, which would otherwise leave it taken.
    if (hash) GiveHashSlotLocked(address, true);
    ExpireLocked(now);
    // Again: others may have created theirs while this one was hashed.
    if (auto refused = CreationRefusedLocked(address)) return *refused;

    Match match;
    // The lock is held from this test until the match is stored, so no other call can take the
    // same id in between.
    do match.id = SecureRandom::Id();
    while (byId_.count(match.id) != 0);
    match.order = nextOrder_++;
    match.name = name;
    match.size = size;
    match.advertise = advertise;
    match.password = hash;
    match.hostToken = SecureRandom::Token();
    match.creator = address;
    // Creation counts as the first heartbeat, giving the host a full timeout before it must send
    // one.
    match.lastHeartbeat = now;
    idOut = match.id;
    hostTokenOut = match.hostToken;
    log_.Info("match " + RelayMessage::FormatMatchId(match.id) + " \"" + name + "\" created by " + address +
              " (size " + std::to_string(size) + (hash ? ", private" : "") + (advertise ? "" : ", unlisted") + ")");
    byId_.emplace(match.id, match.order);
    matches_.emplace(match.order, std::move(match));
    return {};
}

MatchmakerResult MatchRegistry::List(const MatchListQuery& query, std::vector<MatchSummary>& out) {
    out.clear();
    if (query.page < 0) return {MatchmakerStatus::BadRequest, "page must be 0 or more"};
    if (query.pageSize < 1) return {MatchmakerStatus::BadRequest, "pageSize must be 1 or more"};
    if (query.filter.size() > settings_.maxNameLength)
        return {MatchmakerStatus::BadRequest,
                "filter is longer than " + std::to_string(settings_.maxNameLength) + " bytes"};
    const int pageSize = std::min(query.pageSize, settings_.maxPageSize);
    const std::string filter = Lower(query.filter);
    // Pages count from 0 and use the capped page size: page 2 of 10 skips 20 matches. The product
    // is taken in 64 bits, as a large page number would overflow an int.
    const long long skip = static_cast<long long>(query.page) * pageSize;

    std::lock_guard lock(mutex_);
    ExpireLocked(Now());
    long long seen = 0;
    for (const auto& [order, match] : matches_) {
        if (!match.advertise) continue;
        if (!query.includePrivate && match.password) continue;
        if (!filter.empty() && Lower(match.name).find(filter) == std::string::npos) continue;
        // Only matches that passed the filters are counted, so the pages divide the filtered list
        // and not the whole one.
        if (seen++ < skip) continue;
        out.push_back({RelayMessage::FormatMatchId(match.id), match.name, match.size, match.Current(),
                       match.password.has_value()});
        if (static_cast<int>(out.size()) >= pageSize) break;
    }
    return {};
}

// Joins in three stages: under the lock it checks for a seat and takes the right to try a
// password, without the lock it verifies the password, and under the lock again it settles the
// attempt and issues a token. The token makes the player a member, but admission waits until the
// relay redeems it.
MatchmakerResult MatchRegistry::Join(std::uint64_t id, const std::string& password, const std::string& address,
                                     RelayToken& tokenOut) {
    if (password.size() > settings_.maxPasswordLength)
        return {MatchmakerStatus::BadRequest,
                "password is longer than " + std::to_string(settings_.maxPasswordLength) + " bytes"};
    std::optional<PasswordHasher::Hash> hash;
    Door door = Door::Free;
    {
        std::lock_guard lock(mutex_);
        const TimePoint now = Now();
        ExpireLocked(now);
        Match* match = FindLocked(id);
        if (!match) return {MatchmakerStatus::NotFound, "unknown match"};
        // Without room the password is not worth checking.
        if (auto refused = SeatRefusedLocked(*match, address, now, false)) return *refused;
        if (match->password) {
            // Every guess takes an attempt up front (a right one gives it back), so parallel
            // guesses cannot outrun the limits: the address's, then the match's.
            if (!attempts_.TryTake(address, now)) {
                log_.Warning("matchmaker: too many wrong passwords from " + address);
                return {MatchmakerStatus::TooManyRequests, "too many wrong passwords, try again later",
                        SecondsUntil(now, now + settings_.passwordAttemptRefill)};
            }
            if (auto busy = TakeHashSlotLocked(address)) {
                // Each refusal here undoes the steps before it, so a guess that was never checked
                // costs the address nothing.
                attempts_.GiveBack(address);
                return *busy;
            }
            if (auto shut = TakeMatchAttemptLocked(*match, address, now, door)) {
                GiveHashSlotLocked(address, false);
                attempts_.GiveBack(address);
                return *shut;
            }
            // A copy is needed because the match may be gone by the time the password is verified.
            hash = match->password;
        }
    }
    // A match without a password accepts whatever was sent.
    bool passwordRight = true;
    if (hash) passwordRight = PasswordHasher::Verify(password, *hash);

    std::lock_guard lock(mutex_);
    const TimePoint now = Now();
    if (hash) GiveHashSlotLocked(address, true);
    ExpireLocked(now);
    // The attempt is returned before the match is looked up, so a right password is not charged
    // even if the match has ended meanwhile.
    if (hash && passwordRight) attempts_.GiveBack(address);
    // The earlier pointer may no longer be valid, as the match can be ended while the lock is
    // released.
    Match* match = FindLocked(id);
    if (!match) return {MatchmakerStatus::NotFound, "unknown match"};
    if (hash) JudgedMatchAttemptLocked(*match, address, door, passwordRight, now);
    if (!passwordRight) {
        log_.Info("matchmaker: wrong password for match " + RelayMessage::FormatMatchId(id) + " from " + address);
        return {MatchmakerStatus::Forbidden, "wrong password"};
    }
    // Others may have joined during the hashing, so the seat is decided afresh, this time making
    // room if needed.
    if (auto refused = SeatRefusedLocked(*match, address, now, true)) return *refused;
    Member member;
    member.token = SecureRandom::Token();
    member.issued = now;
    member.joiner = address;
    match->members.push_back(member);
    // This count must match the members not yet admitted from this address; ForgetUnusedLocked is
    // its counterpart.
    ++unusedByAddress_[address];
    tokenOut = member.token;
    log_.Info("match " + RelayMessage::FormatMatchId(id) + ": joined from " + address + " (" +
              std::to_string(match->Current()) + "/" + std::to_string(match->size) + ")");
    return {};
}

MatchmakerResult MatchRegistry::Heartbeat(std::uint64_t id, const RelayToken& hostToken) {
    std::lock_guard lock(mutex_);
    const TimePoint now = Now();
    // The sweep comes first, so a heartbeat that arrives after the timeout finds no match and
    // cannot revive it.
    ExpireLocked(now);
    Match* match = FindLocked(id);
    if (!match) return {MatchmakerStatus::NotFound, "unknown match"};
    if (!SameToken(match->hostToken, hostToken)) return {MatchmakerStatus::Forbidden, "wrong host token"};
    match->lastHeartbeat = now;
    return {};
}

MatchmakerResult MatchRegistry::Leave(std::uint64_t id, const RelayToken& token) {
    std::lock_guard lock(mutex_);
    ExpireLocked(Now());
    Match* match = FindLocked(id);
    if (!match) return {MatchmakerStatus::NotFound, "unknown match"};
    auto member = FindMember(*match, token);
    if (member == match->members.end()) return {MatchmakerStatus::Forbidden, "unknown token"};
    // Read before the member is erased. Only an admitted player has been through the relay, so
    // giving up an unused token sends it no event.
    const bool relayed = member->admitted;
    ForgetUnusedLocked(*member);
    match->members.erase(member);
    log_.Info("match " + RelayMessage::FormatMatchId(id) + ": a player left (" + std::to_string(match->Current()) +
              "/" + std::to_string(match->size) + ")");
    if (relayed) PushEventLocked({RelayEvent::Kind::MemberLeft, id, token});
    return {};
}

MatchmakerResult MatchRegistry::Destroy(std::uint64_t id, const RelayToken& hostToken) {
    std::lock_guard lock(mutex_);
    ExpireLocked(Now());
    auto index = byId_.find(id);
    if (index == byId_.end()) return {MatchmakerStatus::NotFound, "unknown match"};
    auto it = matches_.find(index->second);
    // The iterator needs no test against end: the two maps are filled together in Create and
    // emptied together in EndLocked.
    if (!SameToken(it->second.hostToken, hostToken)) return {MatchmakerStatus::Forbidden, "wrong host token"};
    EndLocked(it, "destroyed by its host");
    return {};
}

// Checks a host token for the relay. It does not count as a heartbeat, so the host must still send
// those.
std::optional<RelayRefusal> MatchRegistry::VerifyHost(std::uint64_t id, const RelayToken& hostToken) {
    std::lock_guard lock(mutex_);
    ExpireLocked(Now());
    Match* match = FindLocked(id);
    if (!match) return RelayRefusal::UnknownMatch;
    if (!SameToken(match->hostToken, hostToken)) return RelayRefusal::BadToken;
    return std::nullopt;
}

// Admits a player who presents a join token, which works once. It tests only this match and this
// token for timeouts and sweeps all matches just when one of them is overdue.
std::optional<RelayRefusal> MatchRegistry::RedeemJoinToken(std::uint64_t id, const RelayToken& token,
                                                           std::size_t liveSessions) {
    std::lock_guard lock(mutex_);
    const TimePoint now = Now();
    Match* match = FindLocked(id);
    if (match && now - match->lastHeartbeat > settings_.heartbeatTimeout) {
        ExpireLocked(now);
        // The sweep has ended this match, so the pointer must not be used again.
        match = nullptr;
    }
    if (!match) return RelayRefusal::UnknownMatch;
    auto member = FindMember(*match, token);
    if (member != match->members.end() && !member->admitted && now - member->issued > settings_.joinTokenLifetime) {
        // The sweep moves the token out of the members and invalidates the iterator, hence the
        // return right after it.
        ExpireLocked(now);
        return RelayRefusal::TokenExpired;
    }
    if (member == match->members.end()) {
        const bool late = std::any_of(match->expired.begin(), match->expired.end(),
                                      [&](const Member& m) { return SameToken(m.token, token); });
        // Tokens that had to make way for another are in this list too, so their holders also hear
        // that the token expired.
        return late ? RelayRefusal::TokenExpired : RelayRefusal::BadToken;
    }
    if (member->admitted) return RelayRefusal::TokenUsed;
    const std::size_t seats = static_cast<std::size_t>(std::max(0, match->size - 1));
    // One place belongs to the host: size 8 leaves 7 seats, and a relay limit of 5 would refuse
    // the sixth session. The token stays unused on refusal and can be tried again within its
    // lifetime.
    if (liveSessions >= std::min(seats, settings_.relayMaxSessionsPerMatch)) return RelayRefusal::Full;
    // Must come before the next line, because members marked as admitted are skipped there and the
    // address's count would stay too high.
    ForgetUnusedLocked(*member);
    member->admitted = true;
    return std::nullopt;
}

// Removes a player by token without queueing an event, unlike Leave. A match or member already
// gone is ignored, so calling it after Leave or the end of the match does nothing.
void MatchRegistry::ReleaseMember(std::uint64_t id, const RelayToken& token, const char* why) {
    std::lock_guard lock(mutex_);
    Match* match = FindLocked(id);
    if (!match) return;
    auto member = FindMember(*match, token);
    if (member == match->members.end()) return;
    ForgetUnusedLocked(*member);
    match->members.erase(member);
    log_.Info("match " + RelayMessage::FormatMatchId(id) + ": a relayed player left (" + why + ", " +
              std::to_string(match->Current()) + "/" + std::to_string(match->size) + ")");
}
