// Fuzzes the texts that arrive in chat messages and labels: style-tag parsing and UTF-8
// cleaning. The runs must together hold exactly the text without its tags, and cleaned
// text must be valid UTF-8 that cleaning leaves unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/RichText.h"
#include "platform/ui/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto runs = RichText::Parse(text, Color{1, 1, 1, 1}, 14.0f);
    std::string joined;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].text.empty()) std::abort();
        if (i > 0 && runs[i].color == runs[i - 1].color && runs[i].bold == runs[i - 1].bold &&
            runs[i].italic == runs[i - 1].italic && runs[i].size == runs[i - 1].size)
            std::abort();  // adjacent runs of one style must have been merged
        joined += runs[i].text;
    }
    if (joined != RichText::Strip(text)) std::abort();
    if (joined.size() > text.size()) std::abort();

    const std::string clean = Utf8::Sanitize(text, true);
    if (Utf8::Sanitize(clean, true) != clean) std::abort();
    size_t pos = 0, count = 0;
    while (pos < clean.size()) {
        const size_t next = Utf8::Next(clean, pos);
        if (next <= pos || next > clean.size()) std::abort();
        if (Utf8::Prev(clean, next) != pos) std::abort();
        pos = next;
        ++count;
    }
    if (count != Utf8::Length(clean)) std::abort();
    return 0;
}
