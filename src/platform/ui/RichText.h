#pragma once
// Texts with style tags, as chat lines and labels carry them:
//   <color=#ff0000>red</color>  <color=red>  <color=#f00>  <color=#ff000080> (with alpha)
//   <b>bold</b>  <i>italic</i>  <size=20>bigger</size>
// Tags nest. Colour names: aqua, black, blue, brown, cyan, darkblue, fuchsia, green, grey,
// gray, lightblue, lime, magenta, maroon, navy, olive, orange, purple, red, silver, teal,
// white, yellow. A tag that is malformed, unknown, or closes something other than the
// innermost open tag is shown as it is written; tags left open run to the end.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Math.h"

struct TextRun {
    std::string text;
    Color color;
    bool bold = false;
    bool italic = false;
    float size = 0;  // font size; 0 means the text's own size
    bool operator==(const TextRun&) const = default;
};

class RichText {
public:
    static constexpr int kMaxDepth = 32;

    // Runs of equal style in order; adjacent runs always differ in style.
    static std::vector<TextRun> Parse(std::string_view text, const Color& baseColor, float baseSize = 0);
    // The text without its tags.
    static std::string Strip(std::string_view text);
    // "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or a colour name (case-insensitive).
    static bool ParseColor(std::string_view value, Color& out);
};
