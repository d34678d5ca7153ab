/*
 * Turns a password into a salted 32-byte digest and later checks a candidate by deriving it again
 * with the stored salt and round count. Both paths share one derivation, and a failure there ends
 * the process, so no half-made digest is ever stored or compared.
 */
#include "matchmaker/PasswordHasher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "matchmaker/SecureRandom.h"

namespace {

std::array<std::uint8_t, 32> Derive(std::string_view password, const std::array<std::uint8_t, 16>& salt,
                                    int iterations) {
    std::array<std::uint8_t, 32> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1) {
        std::fprintf(stderr, "matchmaker: PBKDF2 failed\n");
        std::abort();
    }
    return out;
}

}  // namespace

PasswordHasher::Hash PasswordHasher::Make(std::string_view password, int iterations) {
    Hash hash;
    // The clamped count is stored with the hash, because Verify must repeat exactly the same
    // rounds. Hashes made under an older setting therefore still verify after the setting changes.
    hash.iterations = iterations < 1 ? 1 : iterations;
    SecureRandom::Fill(hash.salt);
    hash.digest = Derive(password, hash.salt, hash.iterations);
    return hash;
}

bool PasswordHasher::Verify(std::string_view password, const Hash& hash) {
    const auto digest = Derive(password, hash.salt, hash.iterations);
    // Unlike memcmp, this comparison does not stop at the first differing byte, so its timing does
    // not show how much of the digest matched.
    return CRYPTO_memcmp(digest.data(), hash.digest.data(), digest.size()) == 0;
}
