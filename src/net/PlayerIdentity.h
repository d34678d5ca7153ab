#pragma once
// Who a connection is, as the server decides it. A user id is public (characters and lobby
// players replicate it), so it proves nothing by itself: each device also keeps a private
// random secret (preference key "device_secret", never replicated or logged) that it sends
// only when it identifies itself. The server keeps a hash of the secret per user id from
// the first time it sees that id, and binds the user id to the identifying connection until
// that connection closes. A second connection cannot take a bound user id, a connection
// cannot change its user id, and a known user id needs its own secret.
//
// Also here: the cleaning of names and teams that come in from clients, so that the
// registry text and rich-text labels cannot be broken by them.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class PlayerIdentity {
public:
    static constexpr std::size_t kMaxNameLength = 24;  // code points
    static constexpr std::size_t kMaxTeamLength = 16;
    static constexpr std::size_t kMaxUserIdLength = 64;  // bytes
    static constexpr std::size_t kMaxSecretLength = 128;

    // Drops "," "|" "^" "<" ">" and control characters, and invalid UTF-8, then caps the
    // length; an empty result becomes kGuestName followed by `connection` (the menu shows a
    // player without a name as a guest too).
    static constexpr const char* kGuestName = "Guest";
    static std::string SanitizeName(std::string_view name, std::int64_t connection);
    // The same cleaning, capped at kMaxTeamLength; may be empty ("no team").
    static std::string SanitizeTeam(std::string_view team);
    // A user id: printable ASCII without the separators above, at most kMaxUserIdLength;
    // anything else is refused (empty result).
    static std::string CleanUserId(std::string_view userId);

    // This device's secret, created (32 random bytes in hexadecimal) and stored on first use.
    static std::string DeviceSecret();
    // This device's user id (GameManager.UserID when set, else preference "UID", generated in
    // the unique-id form on first use).
    static std::string DeviceUserId();
    // SHA-256 of the secret, in hexadecimal.
    static std::string HashSecret(std::string_view secret);

    // ---- Server side ----
    // Binds `userId` to `connection`. False with `why` when the id is empty or malformed, the
    // secret is empty or not the one first seen with this id, another connection holds the
    // id, or this connection is already bound to another id. Binding the same pair again is
    // accepted.
    bool Bind(std::int64_t connection, const std::string& userId, const std::string& secret, std::string& why);
    // The user id bound to `connection`, or "".
    std::string UserOf(std::int64_t connection) const;
    // The connection holding `userId`, or -1.
    std::int64_t ConnectionOf(const std::string& userId) const;
    void Release(std::int64_t connection);
    // Drops every binding (a new session); the secret hashes are kept.
    void ReleaseAll() { bound_.clear(); }

private:
    std::unordered_map<std::string, std::string> secretHashes_;  // user id -> hash
    std::unordered_map<std::int64_t, std::string> bound_;         // connection -> user id
};
