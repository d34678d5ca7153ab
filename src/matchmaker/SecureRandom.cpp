/*
 * Draws bytes from OpenSSL and shapes them into tokens and nonzero 64-bit ids; a failed draw
 * aborts the process.
 */
#include "matchmaker/SecureRandom.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

void SecureRandom::Fill(std::span<std::uint8_t> out) {
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        std::fprintf(stderr, "matchmaker: the system random generator failed\n");
        std::abort();
    }
}

RelayToken SecureRandom::Token() {
    RelayToken token;
    Fill(token);
    return token;
}

std::uint64_t SecureRandom::Id() {
    std::uint64_t id = 0;
    // Zero is drawn again, so callers may rely on it never being an id. Bytes are packed
    // first-highest: six zero bytes, then 1 and 2, give 258.
    while (id == 0) {
        std::uint8_t bytes[8];
        Fill(bytes);
        for (auto b : bytes) id = (id << 8) | b;
    }
    return id;
}
