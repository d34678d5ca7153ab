/*
 * Walks UTF-8 text one code point at a time, with Decode as the base of the other functions.
 * Decode reports a size of 1 for anything malformed, so loops that step by that size move on and
 * finish on any input.
 */
#include "platform/ui/Utf8.h"

// The two bytes C3 A9 give n = 1 and cp = 3, then (3 << 6) | 0x29 = 0xE9. A genuine U+FFFD in the
// text comes back with size 3, which tells it apart from an error.
char32_t Utf8::Decode(std::string_view s, size_t pos, size_t& size) {
    size = 1;
    if (pos >= s.size()) return 0xFFFD;
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return b0;
    int n = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) n = 1, cp = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) n = 2, cp = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) n = 3, cp = b0 & 0x07;
    else return 0xFFFD;
    if (pos + static_cast<size_t>(n) >= s.size()) return 0xFFFD;  // truncated
    for (int i = 1; i <= n; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    // Set only after every check has passed, so each failure leaves the size at 1.
    size = static_cast<size_t>(n) + 1;
    return cp;
}

std::string Utf8::Sanitize(std::string_view text, bool keepNewlines) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t size = 1;
        const char32_t cp = Decode(text, pos, size);
        // Only the offending byte is skipped and decoding resumes at the next one, so valid text
        // after a broken sequence survives.
        const bool invalid = cp == 0xFFFD && size == 1;
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
        if (!invalid && (!control || (keepNewlines && cp == '\n'))) out.append(text.substr(pos, size));
        pos += size;
    }
    return out;
}

// In malformed text each undecodable byte counts as one.
size_t Utf8::Length(std::string_view text) {
    size_t n = 0;
    for (size_t pos = 0; pos < text.size(); pos = Next(text, pos)) ++n;
    return n;
}

size_t Utf8::Next(std::string_view text, size_t pos) {
    if (pos >= text.size()) return text.size();
    size_t size = 1;
    Decode(text, pos, size);
    return pos + size;
}

size_t Utf8::Prev(std::string_view text, size_t pos) {
    if (pos == 0) return 0;
    if (pos > text.size()) pos = text.size();
    size_t p = pos - 1;
    // Back over continuation bytes (at most three) to a lead byte.
    for (int i = 0; i < 3 && p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80; ++i) --p;
    size_t size = 1;
    Decode(text, p, size);
    // In "a€" (61 E2 82 AC), position 4 steps back to 1, where a 3-byte character ends exactly at
    // 4. If the character found does not end at `pos`, the step is a single byte.
    return p + size == pos ? p : pos - 1;
}

// The result is a view into the caller's text and lives only as long as that does.
std::string_view Utf8::Prefix(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t i = 0; i < count && pos < text.size(); ++i) pos = Next(text, pos);
    return text.substr(0, pos);
}
