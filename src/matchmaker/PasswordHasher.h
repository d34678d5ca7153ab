#pragma once
// Match passwords kept only as salted PBKDF2-HMAC-SHA256 hashes and checked in constant time.

#include <array>
#include <cstdint>
#include <string_view>

class PasswordHasher {
public:
    struct Hash {
        std::array<std::uint8_t, 16> salt{};
        std::array<std::uint8_t, 32> digest{};
        int iterations = 0;
    };

    // A fresh random salt for every password.
    static Hash Make(std::string_view password, int iterations);
    static bool Verify(std::string_view password, const Hash& hash);
};
