#pragma once
// A text in the element's rectangle: font size in canvas units, alignment inside the
// rectangle, word wrapping at its width, and style tags (see RichText) unless richText is
// off. The client draws it with the interface font, which covers Chinese. Texts let the
// pointer through (raycastTarget false), so a label never takes a click from what it labels.

#include <string>
#include <vector>

#include "platform/ui/RichText.h"
#include "platform/ui/UiGraphic.h"

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

class UiText : public UiGraphic {
public:
    std::string text;
    float fontSize = 14.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    bool wrap = true;

    UiText() { raycastTarget = false; }
    ~UiText() override;
    void SetText(std::string value) { text = std::move(value); }
    // The styled runs of the current text and colour (parsed again only when they change).
    const std::vector<TextRun>& runs();
    // The text as shown, without tags.
    std::string PlainText();

private:
    std::vector<TextRun> runs_;
    std::string parsedText_;
    Color parsedColor_;
    float parsedSize_ = -1;
    bool parsedRich_ = true;
};
