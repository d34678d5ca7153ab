/*
 * Records GUI calls and plays back scripted input. Calls collect in current_, EndPass moves them
 * to last_, and the query methods read only last_, so they never see a half-finished pass. Queued
 * input is used up by the first control that matches it.
 */
#include "platform/gui/RecordingGuiBackend.h"

#include <algorithm>

void RecordingGuiBackend::BeginPass(std::uint64_t) {
    current_.clear();
    inPass_ = true;
}

void RecordingGuiBackend::EndPass() {
    last_ = std::move(current_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    current_.clear();
    inPass_ = false;
}

void RecordingGuiBackend::Label(const GuiRect* rect, std::string_view text) {
    current_.push_back({Kind::Label, rect == nullptr, rect ? *rect : GuiRect{}, std::string(text)});
}

void RecordingGuiBackend::Box(const GuiRect& rect, std::string_view text) {
    current_.push_back({Kind::Box, false, rect, std::string(text)});
}

bool RecordingGuiBackend::Button(const GuiRect* rect, std::string_view text) {
    current_.push_back({Kind::Button, rect == nullptr, rect ? *rect : GuiRect{}, std::string(text)});
    // Matches the whole text exactly. One queued click answers one call, and a click without a
    // match stays queued for later passes.
    auto it = std::find(clicks_.begin(), clicks_.end(), text);
    if (it == clicks_.end()) return false;
    clicks_.erase(it);
    return true;
}

std::string RecordingGuiBackend::TextField(const GuiRect& rect, std::string_view text, int maxLength) {
    current_.push_back({Kind::TextField, false, rect, std::string(text)});
    // All four rectangle values must be equal; a field drawn at a slightly different place does
    // not receive the text.
    auto it = std::find_if(typed_.begin(), typed_.end(), [&](const Typed& t) { return t.rect == rect; });
    if (it == typed_.end()) return std::string(text);
    std::string value = std::move(it->text);
    typed_.erase(it);
    // The limit counts bytes: "hello" with maxLength 3 becomes "hel". Zero or less means no limit.
    if (maxLength > 0 && value.size() > static_cast<size_t>(maxLength)) value.resize(static_cast<size_t>(maxLength));
    return value;
}

bool RecordingGuiBackend::Toggle(const GuiRect& rect, bool value, std::string_view text) {
    current_.push_back({Kind::Toggle, false, rect, std::string(text)});
    auto it = std::find(toggles_.begin(), toggles_.end(), text);
    if (it == toggles_.end()) return value;
    toggles_.erase(it);
    // A queued toggle inverts the value passed in, so it turns a checked box off.
    return !value;
}

std::string RecordingGuiBackend::LabelsText() const {
    std::string out;
    for (auto& c : last_) {
        if (c.kind != Kind::Label) continue;
        if (!out.empty()) out += '\n';
        out += c.text;
    }
    return out;
}

bool RecordingGuiBackend::HasLabelContaining(std::string_view fragment) const {
    // Each label is searched on its own, so a fragment spread over two labels is not found.
    for (auto& c : last_)
        if (c.kind == Kind::Label && c.text.find(fragment) != std::string::npos) return true;
    return false;
}
