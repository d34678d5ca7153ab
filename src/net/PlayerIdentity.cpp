/*
 * Holds both sides of player identification. A device loads or creates its user id and secret
 * through Prefs, and the server checks that pair in Bind against two maps: bound_ for the
 * connections open now, and secretHashes_ for the ids seen so far. Both sides share the
 * hexadecimal helper, and the cleaning of names and teams runs through one UTF-8 filter. Bind has
 * to succeed before UserOf and ConnectionOf can answer for a connection.
 */
#include "net/PlayerIdentity.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/log/Log.h"
#include "platform/store/Prefs.h"

namespace {

constexpr const char* kSecretKey = "device_secret";
constexpr const char* kUserIdKey = "UID";

bool IsForbidden(char32_t c) {
    // Covers both control ranges, below 0x20 and 0x7f to 0x9f, plus the separator and markup
    // characters.
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == ',' || c == '|' || c == '^' || c == '<' || c == '>';
}

// Decodes one UTF-8 sequence at `i`; false on a malformed one (then `i` moves one byte).
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& out) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The leading bits give the sequence length: 0xC3 shifted right by 5 is 6, so two bytes. A
    // stray continuation byte matches no pattern and yields 0, which is treated as malformed.
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > s.size()) {
        ++i;
        return false;
    }
    // The mask strips the length bits from the first byte. For 0xC3 0xA9 the mask is 0x1f, leaving
    // 3; the loop then makes (3 << 6) | 0x29 = 0xE9, the letter é.
    char32_t c = length == 1 ? b : b & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((next & 0xc0) != 0x80) {
            // Only one byte is skipped, so a valid character right after a broken sequence is
            // still decoded.
            ++i;
            return false;
        }
        c = (c << 6) | (next & 0x3f);
    }
    i += static_cast<size_t>(length);
    out = c;
    return true;
}

std::string Clean(std::string_view text, std::size_t maxCodePoints) {
    std::string out;
    std::size_t count = 0;
    for (size_t i = 0; i < text.size() && count < maxCodePoints;) {
        const size_t start = i;
        char32_t c = 0;
        // Dropped characters do not count towards the limit, and DecodeUtf8 has already moved i
        // on, so the loop still ends.
        if (!DecodeUtf8(text, i, c) || IsForbidden(c)) continue;
        out.append(text.substr(start, i - start));
        ++count;
    }
    // No leading or trailing blanks: a name of spaces only counts as empty.
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // Trimming comes after the cap, so blanks at the ends use up part of the limit: " a,b "
    // becomes " ab " and then "ab".
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xf];
    }
    return out;
}

}  // namespace

std::string PlayerIdentity::SanitizeName(std::string_view name, std::int64_t connection) {
    std::string out = Clean(name, kMaxNameLength);
    // A name with nothing usable left, sent by connection 7, becomes "Guest7", so unnamed players
    // stay distinguishable.
    if (out.empty()) out = kGuestName + std::to_string(connection);
    return out;
}

std::string PlayerIdentity::SanitizeTeam(std::string_view team) { return Clean(team, kMaxTeamLength); }

std::string PlayerIdentity::CleanUserId(std::string_view userId) {
    if (userId.empty() || userId.size() > kMaxUserIdLength) return {};
    for (char c : userId)
        if (c <= 0x20 || c >= 0x7f || IsForbidden(static_cast<char32_t>(c))) return {};
    return std::string(userId);
}

std::string PlayerIdentity::DeviceSecret() {
    // Kept in memory as well, so a process whose preference store is closed keeps one secret.
    static std::string cached;
    std::string secret = Prefs::GetString(kSecretKey);
    // 32 bytes make 64 hexadecimal digits; a stored value of another length counts as missing.
    if (secret.size() == 64) return cached = secret;
    if (!cached.empty()) return cached;
    std::random_device device;
    unsigned char bytes[32];
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
    secret = Hex(bytes, sizeof bytes);
    Prefs::SetString(kSecretKey, secret);
    return cached = secret;
}

std::string PlayerIdentity::DeviceUserId() {
    GameManager* game = Korvo::gameManager().Get();
    // An id already held by the GameManager wins over the stored one. Whichever id is found or
    // made below is written back there, so later calls end here.
    if (game && !game->UserID.empty()) return game->UserID;
    std::string id = Prefs::GetString(kUserIdKey);
    if (id.empty()) {
        // Seconds since 1970-01-01 08:00 UTC, microseconds of this run, a random number below
        // 1e9: upper-case hexadecimal joined by "-".
        using namespace std::chrono;
        const auto seconds = duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count() - 8 * 3600;
        static const auto started = steady_clock::now();
        const auto micros = duration_cast<microseconds>(steady_clock::now() - started).count();
        std::random_device device;
        const unsigned random = device() % 1000000000u;
        char text[64];
        // The casts keep the low 32 bits, so each part has at most 8 digits and the whole at most
        // 26 characters, well within the buffer.
        std::snprintf(text, sizeof text, "%X-%X-%X", static_cast<unsigned>(static_cast<std::int32_t>(seconds)),
                      static_cast<unsigned>(static_cast<std::int32_t>(micros)), random);
        id = text;
        Prefs::SetString(kUserIdKey, id);
        Log::Info("UID is generated " + id);
    }
    if (game) game->UserID = id;
    return id;
}

std::string PlayerIdentity::HashSecret(std::string_view secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(secret.data(), secret.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

// All refusals come before bound_ is written, so a failed call leaves existing bindings as they
// were.
bool PlayerIdentity::Bind(std::int64_t connection, const std::string& userId, const std::string& secret, std::string& why) {
    // CleanUserId gives an empty string for a malformed id, which then differs from the input; an
    // empty id would equal its own result and needs the second test.
    if (CleanUserId(userId) != userId || userId.empty()) {
        why = "no valid user id";
        return false;
    }
    if (secret.empty() || secret.size() > kMaxSecretLength) {
        why = "no device secret";
        return false;
    }
    if (auto it = bound_.find(connection); it != bound_.end() && it->second != userId) {
        why = "the connection is already " + it->second;
        return false;
    }
    const std::int64_t holder = ConnectionOf(userId);
    if (holder >= 0 && holder != connection) {
        why = "user " + userId + " is connected as connection " + std::to_string(holder);
        return false;
    }
    const std::string hash = HashSecret(secret);
    // emplace leaves an existing hash alone: the first secret seen with an id is kept, and later
    // ones are compared with it.
    auto [it, first] = secretHashes_.emplace(userId, hash);
    if (!first && it->second != hash) {
        why = "user " + userId + " came with another device secret";
        return false;
    }
    bound_[connection] = userId;
    return true;
}

std::string PlayerIdentity::UserOf(std::int64_t connection) const {
    auto it = bound_.find(connection);
    return it == bound_.end() ? std::string() : it->second;
}

std::int64_t PlayerIdentity::ConnectionOf(const std::string& userId) const {
    // Bind lets a user id be held by one connection at a time, so the first hit is the only one.
    for (auto& [connection, id] : bound_)
        if (id == userId) return connection;
    return -1;
}

// Frees the user id for a new connection but keeps its secret hash, so a returning player must
// bring the same secret. Releasing an unbound connection does nothing.
void PlayerIdentity::Release(std::int64_t connection) { bound_.erase(connection); }
