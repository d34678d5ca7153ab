// Fuzzes the input bindings file reader: any text is either taken (every entry it keeps is
// well formed and findable by name) or refused, never a crash.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/input/InputBindings.h"
#include "platform/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::SetLevel(LogLevel::Silent);
        return true;
    }();
    (void)quiet;
    InputBindings b;
    if (!b.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json")) return 0;
    for (const AxisBinding& a : b.axes()) {
        if (a.name.empty() || !b.FindAxis(a.name)) std::abort();
        if (!std::isfinite(a.sensitivity) || a.sensitivity < 0 || a.deadZone < 0 || a.deadZone >= 1) std::abort();
    }
    for (const ButtonBinding& k : b.buttons()) {
        if (k.name.empty() || !b.FindButton(k.name)) std::abort();
        for (int m : k.mouseButtons)
            if (m < 0 || m >= InputBindings::kMaxMouseButtons) std::abort();
    }
    return 0;
}
