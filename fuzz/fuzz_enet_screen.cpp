// Fuzzes the screen every received datagram passes before ENet parses it.

#include <cstdint>
#include <cstdlib>

#include "platform/net/EnetDatagramScreen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    const EnetScreenResult strict = EnetDatagramScreen::Check(datagram, 4096);
    const EnetScreenResult loose = EnetDatagramScreen::Check(datagram, 64 * 1024);
    // A larger packet limit never refuses what a smaller one accepts.
    if (strict.accepted && !loose.accepted) std::abort();
    if (!loose.accepted && (loose.reason == nullptr || loose.reason[0] == '\0')) std::abort();
    // Anything accepted holds at least a header and one command.
    if (loose.accepted && size < 6) std::abort();
    return 0;
}
