#pragma once
// The immediate-mode GUI drawn with Dear ImGui: each pass is one transparent full-screen
// ImGui window in which labels (with style tags), boxes, buttons, text fields and toggles
// sit at their rectangles, or one below the other in automatic layout. It needs the ImGui
// frame that ClientApp opens around the GUI passes; outside one it draws nothing and every
// control reads as untouched.

#include <cstdint>
#include <string>

#include "platform/gui/GuiBackend.h"

class ImGuiGuiBackend : public GuiBackend {
public:
    void BeginPass(std::uint64_t frame) override;
    void EndPass() override;
    void Label(const GuiRect* rect, std::string_view text) override;
    void Box(const GuiRect& rect, std::string_view text) override;
    bool Button(const GuiRect* rect, std::string_view text) override;
    std::string TextField(const GuiRect& rect, std::string_view text, int maxLength) override;
    bool Toggle(const GuiRect& rect, bool value, std::string_view text) override;
    void FocusNextControl() override { focusNext_ = true; }

private:
    // An ImGui id for a control from its kind, text and rectangle, so it keeps its press and
    // focus from frame to frame while those stay the same.
    static unsigned ControlId(const char* kind, std::string_view text, const GuiRect* rect);

    bool open_ = false;
    bool focusNext_ = false;
    std::string scratch_;
};
