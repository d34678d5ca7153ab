#pragma once
// The headless GUI back end: records every call of the last completed pass (and of the one
// in progress) so tests can read what was drawn, and plays back scripted input: a queued
// click makes the next Button with that text return true; queued text replaces the value
// of the next TextField at that rectangle or with that current text.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/GuiBackend.h"

class RecordingGuiBackend : public GuiBackend {
public:
    enum class Kind { Label, Box, Button, TextField, Toggle };
    struct Call {
        Kind kind;
        bool automaticLayout;
        GuiRect rect;
        std::string text;
    };

    void BeginPass(std::uint64_t frame) override;
    void EndPass() override;
    void Label(const GuiRect* rect, std::string_view text) override;
    void Box(const GuiRect& rect, std::string_view text) override;
    bool Button(const GuiRect* rect, std::string_view text) override;
    std::string TextField(const GuiRect& rect, std::string_view text, int maxLength) override;
    bool Toggle(const GuiRect& rect, bool value, std::string_view text) override;

    // The calls of the most recent complete pass.
    const std::vector<Call>& LastPass() const { return last_; }
    // The text of every label of the last pass, joined by "\n".
    std::string LabelsText() const;
    bool HasLabelContaining(std::string_view fragment) const;

    void QueueClick(std::string buttonText) { clicks_.push_back(std::move(buttonText)); }
    void QueueText(GuiRect fieldRect, std::string text) { typed_.push_back({fieldRect, std::move(text)}); }
    void QueueToggle(std::string toggleText) { toggles_.push_back(std::move(toggleText)); }

private:
    struct Typed {
        GuiRect rect;
        std::string text;
    };
    std::vector<Call> current_;
    std::vector<Call> last_;
    std::deque<std::string> clicks_;
    std::deque<Typed> typed_;
    std::deque<std::string> toggles_;
    bool inPass_ = false;
};
