/*
 * Turns the text into styled runs on request and keeps them until something they depend on
 * changes. The inputs are public fields that can be written without any call, so runs() compares
 * them with the copies taken at the last parse.
 */
#include "platform/ui/UiText.h"

#include "platform/scene/World.h"

KORVO_ENUM(TextAnchor, {"UpperLeft", static_cast<int>(TextAnchor::UpperLeft)},
           {"UpperCenter", static_cast<int>(TextAnchor::UpperCenter)},
           {"UpperRight", static_cast<int>(TextAnchor::UpperRight)},
           {"MiddleLeft", static_cast<int>(TextAnchor::MiddleLeft)},
           {"MiddleCenter", static_cast<int>(TextAnchor::MiddleCenter)},
           {"MiddleRight", static_cast<int>(TextAnchor::MiddleRight)},
           {"LowerLeft", static_cast<int>(TextAnchor::LowerLeft)},
           {"LowerCenter", static_cast<int>(TextAnchor::LowerCenter)},
           {"LowerRight", static_cast<int>(TextAnchor::LowerRight)})

KORVO_COMPONENT(UiText, Base<UiGraphic>(), Field("text", &UiText::text), Field("fontSize", &UiText::fontSize),
                Field("alignment", &UiText::alignment), Field("richText", &UiText::richText),
                Field("wrap", &UiText::wrap))

UiText::~UiText() = default;

// Alignment and wrapping are not compared because the runs do not hold them. The returned
// reference is to a member that the next parse overwrites, so it should not be kept across
// changes.
const std::vector<TextRun>& UiText::runs() {
    if (text != parsedText_ || !(color == parsedColor_) || fontSize != parsedSize_ || richText != parsedRich_ ||
        (runs_.empty() && !text.empty())) {
        parsedText_ = text;
        parsedColor_ = color;
        parsedSize_ = fontSize;
        parsedRich_ = richText;
        // With richText off, the whole text becomes one run in the base colour and size, and tags
        // appear as written.
        if (richText)
            runs_ = RichText::Parse(text, color, fontSize);
        else
            runs_ = text.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{{text, color, false, false, fontSize}};
    }
    return runs_;
}

std::string UiText::PlainText() { return richText ? RichText::Strip(text) : text; }
