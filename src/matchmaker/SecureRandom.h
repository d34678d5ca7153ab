#pragma once
// Unpredictable values from OpenSSL's generator, for tokens, salts and match ids.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/RelayMessage.h"

class SecureRandom {
public:
    // Fills `out`; aborts the process if the system generator fails (nothing safe to fall back to).
    static void Fill(std::span<std::uint8_t> out);
    static RelayToken Token();
    static std::uint64_t Id();  // never 0
};
