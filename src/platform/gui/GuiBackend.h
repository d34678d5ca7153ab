#pragma once
// What draws the immediate-mode GUI. One pass per frame: BeginPass, the components'
// calls, EndPass. Skin index 0 is the default look; others come from StyleManager skins.

#include <cstdint>
#include <string>
#include <string_view>

struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const GuiRect&) const = default;
};

class GuiBackend {
public:
    virtual ~GuiBackend() = default;
    virtual void BeginPass(std::uint64_t frame) = 0;
    virtual void EndPass() = 0;
    // rect == nullptr: automatic layout.
    virtual void Label(const GuiRect* rect, std::string_view text) = 0;
    virtual void Box(const GuiRect& rect, std::string_view text) = 0;
    virtual bool Button(const GuiRect* rect, std::string_view text) = 0;
    virtual std::string TextField(const GuiRect& rect, std::string_view text, int maxLength) = 0;
    virtual bool Toggle(const GuiRect& rect, bool value, std::string_view text) = 0;
    // The next TextField takes the keyboard (and keeps it while it is drawn after this call).
    virtual void FocusNextControl() {}
};
