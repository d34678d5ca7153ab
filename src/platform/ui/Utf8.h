#pragma once
// UTF-8 helpers for text that users type and that travels in messages.

#include <cstddef>
#include <string>
#include <string_view>

class Utf8 {
public:
    // `text` with invalid sequences and control characters (below U+0020, U+007F, and
    // line breaks unless `keepNewlines`) removed.
    static std::string Sanitize(std::string_view text, bool keepNewlines = false);
    // The number of code points of valid UTF-8.
    static size_t Length(std::string_view text);
    // Byte offset of the code point boundary after / before `pos`.
    static size_t Next(std::string_view text, size_t pos);
    static size_t Prev(std::string_view text, size_t pos);
    // The first `count` code points.
    static std::string_view Prefix(std::string_view text, size_t count);
    // The code point starting at `pos` (the byte size in `size`); U+FFFD when invalid.
    static char32_t Decode(std::string_view text, size_t pos, size_t& size);
};
