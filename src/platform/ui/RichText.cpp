/*
 * Turns tagged text into styled runs in a single pass from left to right. Parse stops at each '<'
 * and asks ReadTag whether a known tag starts there; an accepted tag first emits the text before
 * it in the old style, then pushes or pops the stack of open tags. A rejected one stays in the
 * pending literal text. Strip goes through Parse as well, so both agree on what counts as a tag.
 */
#include "platform/ui/RichText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

struct Named {
    std::string_view name;
    unsigned rgb;
};
constexpr std::array<Named, 23> kNamed = {{
    {"aqua", 0x00ffff}, {"black", 0x000000}, {"blue", 0x0000ff}, {"brown", 0xa52a2a}, {"cyan", 0x00ffff},
    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000}, {"grey", 0x808080}, {"gray", 0x808080},
    {"lightblue", 0xadd8e6}, {"lime", 0x00ff00}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},
    {"olive", 0x808000}, {"orange", 0xffa500}, {"purple", 0x800080}, {"red", 0xff0000}, {"silver", 0xc0c0c0},
    {"teal", 0x008080}, {"white", 0xffffff}, {"yellow", 0xffff00},
}};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // tolower is undefined for negative values other than EOF, and bytes of non-ASCII text can be
    // negative as plain char, hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

enum class TagKind { Color, Bold, Italic, Size };

struct Style {
    Color color;
    bool bold = false;
    bool italic = false;
    float size = 0;
};

// Holds the whole style from before the tag, so closing it is a plain restore, with nothing to
// undo field by field.
struct Open {
    TagKind kind;
    Style before;
};

// Recognises "<...>" at text[pos]; returns its length (0 when it is not a tag we know).
// `closing` tells a closing tag; `value` holds the argument of color and size.
size_t ReadTag(std::string_view text, size_t pos, TagKind& kind, bool& closing, std::string_view& value) {
    const size_t end = text.find('>', pos + 1);
    if (end == std::string_view::npos) return 0;
    std::string_view body = text.substr(pos + 1, end - pos - 1);
    // A '<' inside the body means the '>' belongs to a later tag. In "a < b <b>" the first '<' is
    // refused here, and the scan still reaches the real tag.
    if (body.size() > 64 || body.find('<') != std::string_view::npos) return 0;
    closing = !body.empty() && body.front() == '/';
    if (closing) body.remove_prefix(1);
    std::string_view name = body;
    value = {};
    if (const size_t eq = body.find('='); eq != std::string_view::npos) {
        name = body.substr(0, eq);
        value = body.substr(eq + 1);
        // Only a matching pair of quotes is removed. An empty quoted value becomes empty here and
        // is refused below, as is a closing tag with an '='.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (closing || value.empty()) return 0;
    }
    if (EqualsIgnoreCase(name, "color")) kind = TagKind::Color;
    else if (EqualsIgnoreCase(name, "b")) kind = TagKind::Bold;
    else if (EqualsIgnoreCase(name, "i")) kind = TagKind::Italic;
    else if (EqualsIgnoreCase(name, "size")) kind = TagKind::Size;
    else return 0;
    const bool needsValue = kind == TagKind::Color || kind == TagKind::Size;
    // An opening color or size must have a value and an opening b or i must not, so "<color>" and
    // "<b=1>" both stay literal.
    if (!closing && needsValue != !value.empty()) return 0;
    return end - pos + 1;
}

bool ParseSize(std::string_view value, float& out) {
    float v = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The number must use up the whole value, so "20px" is refused; accepted sizes are above 0 and
    // at most 1000.
    if (ec != std::errc() || ptr != value.data() + value.size() || !std::isfinite(v) || v <= 0 || v > 1000) return false;
    out = v;
    return true;
}

void Append(std::vector<TextRun>& runs, std::string_view text, const Style& s) {
    if (text.empty()) return;
    // Merging keeps neighbouring runs different in style: "x<b></b>y" ends as the single run "xy".
    if (!runs.empty()) {
        TextRun& last = runs.back();
        if (last.color == s.color && last.bold == s.bold && last.italic == s.italic && last.size == s.size) {
            last.text.append(text);
            return;
        }
    }
    runs.push_back({std::string(text), s.color, s.bold, s.italic, s.size});
}

}  // namespace

bool RichText::ParseColor(std::string_view v, Color& out) {
    if (!v.empty() && v.front() == '#') {
        v.remove_prefix(1);
        int d[8] = {};
        if (v.size() != 3 && v.size() != 4 && v.size() != 6 && v.size() != 8) return false;
        for (size_t i = 0; i < v.size(); ++i)
            if ((d[i] = HexDigit(v[i])) < 0) return false;
        auto byte = [&](size_t i) -> float {
            // A short digit is doubled by multiplying by 17, so f gives 255 and 8 gives 136, the
            // same as 88. In the long form the pair a5 gives 10 * 16 + 5 = 165.
            return (v.size() <= 4 ? d[i] * 17 : d[2 * i] * 16 + d[2 * i + 1]) / 255.0f;
        };
        // Output is written only after every digit has passed, so a refused colour leaves out
        // unchanged.
        out.r = byte(0);
        out.g = byte(1);
        out.b = byte(2);
        out.a = (v.size() == 4 || v.size() == 8) ? byte(3) : 1.0f;
        return true;
    }
    for (const Named& n : kNamed) {
        if (!EqualsIgnoreCase(n.name, v)) continue;
        out = {((n.rgb >> 16) & 0xff) / 255.0f, ((n.rgb >> 8) & 0xff) / 255.0f, (n.rgb & 0xff) / 255.0f, 1.0f};
        return true;
    }
    return false;
}

std::vector<TextRun> RichText::Parse(std::string_view text, const Color& baseColor, float baseSize) {
    std::vector<TextRun> runs;
    std::vector<Open> open;
    Style style{baseColor, false, false, baseSize};
    size_t literalStart = 0;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        TagKind kind{};
        bool closing = false;
        std::string_view value;
        const size_t length = ReadTag(text, pos, kind, closing, value);
        // Changes go into a copy, so a tag refused halfway leaves the current style as it was.
        Style next = style;
        bool ok = length > 0;
        if (ok && closing) {
            // Only the innermost open tag can be closed: in "<b><i>x</b>" the "</b>" is shown as
            // text and both styles stay on.
            ok = !open.empty() && open.back().kind == kind;
            if (ok) next = open.back().before;
        } else if (ok) {
            ok = static_cast<int>(open.size()) < kMaxDepth;
            switch (kind) {
                case TagKind::Color: ok = ok && ParseColor(value, next.color); break;
                case TagKind::Bold: next.bold = true; break;
                case TagKind::Italic: next.italic = true; break;
                case TagKind::Size: ok = ok && ParseSize(value, next.size); break;
            }
        }
        if (!ok) {
            // Moving on by one character, not past the '>', lets a valid tag later in the same
            // stretch be found. literalStart stays put, so the refused text is emitted with what
            // follows.
            ++pos;  // shown literally
            continue;
        }
        // The pending text must go out before style changes, since it belongs to the style in
        // force ahead of the tag.
        Append(runs, text.substr(literalStart, pos - literalStart), style);
        if (closing)
            open.pop_back();
        else
            open.push_back({kind, style});
        style = next;
        pos += length;
        literalStart = pos;
    }
    // Emits the text after the last accepted tag, or the whole text if there was none. Empty input
    // gives no runs.
    Append(runs, text.substr(literalStart), style);
    return runs;
}

std::string RichText::Strip(std::string_view text) {
    std::string out;
    for (const TextRun& run : Parse(text, Color{})) out += run.text;
    return out;
}
