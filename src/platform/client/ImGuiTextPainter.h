#pragma once
// Lays out and draws styled text (RichText runs) with the ImGui font: word wrapping at the
// rectangle's width (Chinese text may break between any two characters), explicit line
// breaks, alignment inside the rectangle, per-run colour, size and bold.

#include <vector>

#include "platform/math/Math.h"
#include "platform/ui/RichText.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

struct ImDrawList;
struct ImFont;

class ImGuiTextPainter {
public:
    struct Options {
        float fontPixels = 14.0f;  // for runs without a size of their own
        float runScale = 1.0f;     // pixels per unit of a run's own size
        TextAnchor alignment = TextAnchor::UpperLeft;
        bool wrap = true;
        Color tint{1, 1, 1, 1};  // multiplied into every run's colour
    };

    // Draws into `list` inside `rect` (the caller sets any clipping); returns the size the
    // text takes.
    static Vector2 Draw(ImDrawList* list, ImFont* font, const std::vector<TextRun>& runs, const UiRect& rect,
                        const Options& options);
    // The size the text takes when wrapped at `maxWidth` (no wrapping when `wrap` is off).
    static Vector2 Measure(ImFont* font, const std::vector<TextRun>& runs, float maxWidth, const Options& options);
};
