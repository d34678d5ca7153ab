#pragma once
// The immediate-mode GUI used by components in OnGUI: labels, boxes, buttons and text
// fields, either at a rectangle (pixels, origin top-left) or laid out automatically one
// below the other. Calls go to the current world's GUI back end: the client draws them
// with Dear ImGui; headless programs and tests use the recording back end, which keeps
// each pass's calls and lets a test "click" a button or type into a field.

#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/GuiBackend.h"

class World;

class Gui {
public:
    static void Label(std::string_view text);  // automatic layout
    static void Label(const GuiRect& rect, std::string_view text);
    static void Box(const GuiRect& rect, std::string_view text);
    static bool Button(std::string_view text);
    static bool Button(const GuiRect& rect, std::string_view text);
    // Returns the edited text (at most maxLength bytes when maxLength > 0).
    static std::string TextField(const GuiRect& rect, std::string_view text, int maxLength = 0);
    static bool Toggle(const GuiRect& rect, bool value, std::string_view text);
    // The next text field gets the keyboard focus.
    static void FocusNextControl();

    // The back end of a world; a recording back end is created on first use.
    static GuiBackend& BackendOf(World& world);
    static void SetBackend(World& world, std::unique_ptr<GuiBackend> backend);
};
