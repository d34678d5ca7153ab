/*
 * Layout splits the runs into tokens and places them as measured pieces on lines; Measure sums
 * those lines, and Draw aligns and paints them. Both go through Layout, so equal runs, width and
 * options give equal sizes. Nothing is cached between calls. Pieces point into the runs' own text,
 * so the runs must stay alive and unchanged until the lines have been used.
 */
#include "platform/client/ImGuiTextPainter.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>

#include "platform/ui/Utf8.h"

namespace {

// A stretch of one run's text on one line. x is measured from the start of the line, before
// alignment; size is the font size in pixels.
struct Piece {
    const char* begin;
    const char* end;
    float x = 0, width = 0, size = 0;
    const TextRun* run = nullptr;
};

// width is the sum of the pieces, including spaces at the end; height is the largest font size on
// the line.
struct Line {
    std::vector<Piece> pieces;
    float width = 0, height = 0;
};

bool BreaksAnywhere(char32_t c) {
    // CJK scripts and full-width forms have no spaces between words.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F);
}

float Width(ImFont* font, float size, const char* b, const char* e) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e).x;
}

// Fills lines greedily. With a width of 100, "hello" at 50, a space at 10 and "world" at 50 would
// make 110, so "world" starts a second line. The space that still fitted stays on the first, whose
// width is 60. Tokens end with their run, so a style change inside a word is also a possible
// break.
std::vector<Line> Layout(ImFont* font, const std::vector<TextRun>& runs, float maxWidth, const ImGuiTextPainter::Options& o) {
    std::vector<Line> lines(1);
    auto lineOf = [&]() -> Line& { return lines.back(); };
    auto newLine = [&] { lines.emplace_back(); };
    auto place = [&](const char* b, const char* e, float w, float size, const TextRun* run) {
        Line& line = lineOf();
        Piece p{b, e, line.width, w, size, run};
        line.pieces.push_back(p);
        line.width += w;
        line.height = std::max(line.height, size);
    };
    for (const TextRun& run : runs) {
        // runScale applies only to a run's own size: 20 at a scale of 1.5 gives 30 pixels, while a
        // run without a size uses fontPixels unscaled.
        const float size = run.size > 0 ? run.size * o.runScale : o.fontPixels;
        const std::string_view text = run.text;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t n = 1;
            const char32_t c = Utf8::Decode(text, pos, n);
            if (c == '\n') {
                // The break gives its line a height too, so a blank line inside a large run is as
                // tall as that run.
                lineOf().height = std::max(lineOf().height, size);
                newLine();
                pos += n;
                continue;
            }
            // One token: a run of spaces, one character that may break anywhere, or a word.
            size_t end = pos + n;
            if (c == ' ') {
                while (end < text.size() && text[end] == ' ') ++end;
            } else if (!BreaksAnywhere(c)) {
                while (end < text.size()) {
                    size_t m = 1;
                    const char32_t d = Utf8::Decode(text, end, m);
                    if (d == ' ' || d == '\n' || BreaksAnywhere(d)) break;
                    end += m;
                }
            }
            const char* b = text.data() + pos;
            const char* e = text.data() + end;
            const float w = Width(font, size, b, e);
            // A line without pieces never wraps, which avoids an empty line before a token that is
            // too wide anyway.
            if (o.wrap && lineOf().width + w > maxWidth && !lineOf().pieces.empty()) {
                newLine();
                if (c == ' ') {  // spaces at a wrap vanish
                    pos = end;
                    continue;
                }
            }
            if (o.wrap && w > maxWidth && c != ' ') {
                // A word wider than the line: break it between characters.
                for (size_t p = pos; p < end;) {
                    const size_t q = Utf8::Next(text, p);
                    const float cw = Width(font, size, text.data() + p, text.data() + q);
                    // A character goes on an empty line even when it is wider than maxWidth, so
                    // narrow rectangles still make progress.
                    if (lineOf().width + cw > maxWidth && !lineOf().pieces.empty()) newLine();
                    place(text.data() + p, text.data() + q, cw, size, &run);
                    p = q;
                }
            } else {
                place(b, e, w, size, &run);
            }
            pos = end;
        }
    }
    // Lines that received neither text nor a break, such as the one after a final line break, get
    // the default height.
    for (Line& line : lines)
        if (line.height <= 0) line.height = o.fontPixels;
    return lines;
}

// Multiplies channel by channel, so a tint with alpha 0.5 halves the opacity of the run's colour.
ImU32 ColourOf(const Color& c, const Color& tint) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a));
}

}  // namespace

// Empty runs still measure as one line of fontPixels, whereas Draw returns zero for them.
Vector2 ImGuiTextPainter::Measure(ImFont* font, const std::vector<TextRun>& runs, float maxWidth, const Options& o) {
    if (!font) return {0, 0};
    const auto lines = Layout(font, runs, maxWidth, o);
    Vector2 size{0, 0};
    for (const Line& l : lines) {
        size.x = std::max(size.x, l.width);
        size.y += l.height;
    }
    return size;
}

Vector2 ImGuiTextPainter::Draw(ImDrawList* list, ImFont* font, const std::vector<TextRun>& runs, const UiRect& rect,
                               const Options& o) {
    if (!list || !font || runs.empty()) return {0, 0};
    const auto lines = Layout(font, runs, rect.width, o);
    float total = 0, widest = 0;
    for (const Line& l : lines) {
        total += l.height;
        widest = std::max(widest, l.width);
    }
    const int a = static_cast<int>(o.alignment);
    // Relies on TextAnchor being numbered row by row from the upper left: 5 gives column 2 and row
    // 1, which is right and middle. Reordering the enum would break alignment.
    const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float y = rect.y;
    // Text 28 high in a rectangle of 100 starts 36 down. Text taller than the rectangle gives a
    // negative offset and sticks out equally above and below.
    if (row == 1) y += (rect.height - total) * 0.5f;
    if (row == 2) y += rect.height - total;
    for (const Line& line : lines) {
        float x = rect.x;
        if (column == 1) x += (rect.width - line.width) * 0.5f;
        if (column == 2) x += rect.width - line.width;
        for (const Piece& p : line.pieces) {
            if (std::all_of(p.begin, p.end, [](char ch) { return ch == ' '; })) continue;  // nothing to draw
            // Pieces rest on the bottom of the line: a 14 pixel piece on a 30 pixel line starts 16
            // down. Rounding down to whole pixels keeps the glyphs sharp.
            const ImVec2 at(std::floor(x + p.x), std::floor(y + line.height - p.size));
            const ImU32 colour = ColourOf(p.run->color, o.tint);
            list->AddText(font, p.size, at, colour, p.begin, p.end);
            // Bold is a second copy one pixel to the right; the measured width does not include
            // that pixel.
            if (p.run->bold) list->AddText(font, p.size, ImVec2(at.x + 1, at.y), colour, p.begin, p.end);
        }
        y += line.height;
    }
    return {widest, total};
}
