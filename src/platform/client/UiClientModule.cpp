/*
 * Turns the world's interface into ImGui draw calls, once per DrawUi. The entries are collected
 * first, a full pass over them then fills the tint map, and only after that is anything drawn,
 * because a control may tint a graphic on another entry. Each entry is clipped and passed by
 * DrawEntry to the painter for its component; the open drop-down list and the toast follow. The
 * entries and tints are rebuilt on each call, while the texture cache lives on until Shutdown.
 */
#include "platform/client/UiClientModule.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/client/ImGuiGuiBackend.h"
#include "platform/client/ImGuiTextPainter.h"
#include "platform/device/Device.h"
#include "platform/gui/Gui.h"
#include "platform/gui/RecordingGuiBackend.h"
#include "platform/scene/World.h"
#include "platform/ui/UiDropdown.h"
#include "platform/ui/UiEventSystem.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInputField.h"
#include "platform/ui/UiSelectable.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "platform/ui/Utf8.h"

KORVO_CLIENT_MODULE(UiClientModule);

namespace {

ImVec2 Min(const UiRect& r) { return ImVec2(r.x, r.y); }
ImVec2 Max(const UiRect& r) { return ImVec2(r.xMax(), r.yMax()); }

// Multiplies the two colours channel by channel, alpha included, and packs the result for ImGui.
// The default white tint changes nothing.
ImU32 Colour(const Color& c, const Color& tint = {1, 1, 1, 1}) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a));
}

Color Times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Takes dx off both left and right, and dy off both top and bottom. The size stops at zero: a
// width of 10 inset by 6 becomes 0, not -2, though x still moves by 6.
UiRect Inset(const UiRect& r, float dx, float dy) {
    return {r.x + dx, r.y + dy, std::max(0.0f, r.width - 2 * dx), std::max(0.0f, r.height - 2 * dy)};
}

}  // namespace

void UiClientModule::Init(World& world, ClientContext&) {
    Gui::SetBackend(world, std::make_unique<ImGuiGuiBackend>());
}

void UiClientModule::Shutdown(World& world) {
    // ImGui goes away with the window: later passes (if any) are recorded instead.
    Gui::SetBackend(world, std::make_unique<RecordingGuiBackend>());
    textures_.Clear();
}

// A graphic that no enabled control targets is not in the map and gets white, which leaves its
// colour as it is.
Color UiClientModule::TintOf(const UiGraphic* graphic) const {
    auto it = tints_.find(graphic);
    return it == tints_.end() ? Color{1, 1, 1, 1} : it->second;
}

void UiClientModule::DrawUi(World& world) {
    UiDrawOrder::Collect(world, entries_);
    // Controls tint their target graphics by state (hovered, pressed, disabled).
    tints_.clear();
    // When two controls target the same graphic, the one later in drawing order overwrites the
    // earlier tint.
    for (const UiDrawEntry& e : entries_)
        for (UiSelectable* s : e.object->GetComponents<UiSelectable>())
            if (s->isActiveAndEnabled())
                if (const UiGraphic* g = s->graphic()) tints_[g] = s->StateTint();

    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const double time = world.realtimeSinceStartup();
    for (const UiDrawEntry& e : entries_) {
        if (e.clip.width <= 0 || e.clip.height <= 0) continue;
        // The last argument intersects this clip with the one already on the list. Every push
        // needs its pop, or the clip would leak into the next entry.
        list->PushClipRect(Min(e.clip), Max(e.clip), true);
        DrawEntry(list, e, time);
        list->PopClipRect();
    }
    DrawOpenDropdown(list, world);
    DrawToast(world);
    // Comes after all drawing, when every picture shown in this pass has been asked for through
    // Get.
    textures_.Sweep();
}

void UiClientModule::DrawEntry(ImDrawList* list, const UiDrawEntry& e, double time) {
    // Pictures first, then what is written on them, whatever the order of the components.
    for (const auto& component : e.object->components())
        if (auto* image = dynamic_cast<UiImage*>(component.get()); image && image->isActiveAndEnabled())
            DrawImage(list, *image, e);
    // One object can hold several of these components; they are drawn in component order, and
    // other kinds fall through undrawn.
    for (const auto& component : e.object->components()) {
        Component* c = component.get();
        if (!c->isActiveAndEnabled()) continue;
        if (auto* text = dynamic_cast<UiText*>(c))
            DrawText(list, *text, e);
        else if (auto* field = dynamic_cast<UiInputField*>(c))
            DrawField(list, *field, e, time);
        else if (auto* dropdown = dynamic_cast<UiDropdown*>(c))
            DrawDropdown(list, *dropdown, e);
    }
}

void UiClientModule::DrawImage(ImDrawList* list, UiImage& image, const UiDrawEntry& e) {
    const Color colour = Times(image.color, TintOf(&image));
    // A fully transparent image, by its own colour or by its tint, returns before any layout or
    // texture lookup.
    if (colour.a <= 0.0f) return;
    const UiImage::Shown shown = image.Layout(e.rect);
    if (shown.rect.width <= 0 || shown.rect.height <= 0) return;
    // A texture id of 0 means there is nothing to sample, so the area is filled with the tinted
    // colour instead.
    if (const unsigned texture = textures_.Get(image.picture())) {
        list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), Min(shown.rect), Max(shown.rect),
                       ImVec2(shown.uvMin.x, shown.uvMin.y), ImVec2(shown.uvMax.x, shown.uvMax.y), Colour(colour));
    } else {
        list->AddRectFilled(Min(shown.rect), Max(shown.rect), Colour(colour));
    }
}

void UiClientModule::DrawText(ImDrawList* list, UiText& text, const UiDrawEntry& e) {
    ImGuiTextPainter::Options o;
    // Font sizes are in canvas units: size 14 at 2 pixels per unit is drawn 28 pixels high.
    o.fontPixels = text.fontSize * e.pixelsPerUnit;
    o.runScale = e.pixelsPerUnit;
    o.alignment = text.alignment;
    o.wrap = text.wrap;
    // Passed as an option because the runs bring their own colours.
    o.tint = TintOf(&text);
    ImGuiTextPainter::Draw(list, ImGui::GetFont(), text.runs(), e.rect, o);
}

void UiClientModule::DrawField(ImDrawList* list, UiInputField& field, const UiDrawEntry& e, double time) {
    ImFont* font = ImGui::GetFont();
    const float ppu = e.pixelsPerUnit;
    const UiRect inner = Inset(e.rect, 6 * ppu, 2 * ppu);
    const std::string shown = field.DisplayText();
    const bool placeholder = shown.empty();
    ImGuiTextPainter::Options o;
    o.fontPixels = field.fontSize * ppu;
    o.alignment = field.alignment;
    o.wrap = false;
    const Color colour = placeholder ? field.placeholderColor : field.textColor;
    const std::vector<TextRun> runs = {{placeholder ? field.placeholder : shown, colour}};
    // The text scrolls left to keep the caret in view.
    float caretX = 0;
    if (field.isFocused()) {
        // The caret is used as a byte offset and must not exceed the text's length, or substr
        // throws.
        const std::string_view typed = std::string_view(field.text).substr(0, field.caret());
        const bool masked = field.contentType == UiContentType::Password || field.contentType == UiContentType::Pin;
        // Masked text gets one asterisk per character, not per byte, so a two-byte letter before
        // the caret moves it by one asterisk.
        const std::string before = masked ? std::string(Utf8::Length(typed), '*') : std::string(typed);
        // The huge width keeps the measurement on a single line.
        caretX = ImGuiTextPainter::Measure(font, {{before, colour}}, 1e9f, o).x;
    }
    // With the caret at 130 in a field 100 wide, the scroll is 130 - 100 + 2 = 32, which puts the
    // caret at 98, just inside the right edge. A caret at 98 or less gives no scroll.
    const float scroll = std::max(0.0f, caretX - inner.width + 2);
    list->PushClipRect(Min(inner), Max(inner), true);
    if (!runs[0].text.empty())
        ImGuiTextPainter::Draw(list, font, runs, {inner.x - scroll, inner.y, inner.width + scroll, inner.height}, o);
    if (field.isFocused() && std::fmod(time, 1.0) < 0.6) {  // a blinking caret
        // Rounded down to a whole pixel. The caret is as tall as the font and centred vertically
        // in the field.
        const float x = std::floor(inner.x + caretX - scroll);
        const float y = inner.y + (inner.height - o.fontPixels) * 0.5f;
        list->AddLine(ImVec2(x, y), ImVec2(x, y + o.fontPixels), Colour(field.textColor), 1.0f);
    }
    list->PopClipRect();
}

// Paints only the closed control, its caption and arrow; DrawOpenDropdown paints the list later,
// above all entries.
void UiClientModule::DrawDropdown(ImDrawList* list, UiDropdown& dropdown, const UiDrawEntry& e) {
    const float ppu = e.pixelsPerUnit;
    const UiRect inner = Inset(e.rect, 8 * ppu, 0);
    ImGuiTextPainter::Options o;
    o.fontPixels = dropdown.fontSize * ppu;
    o.alignment = TextAnchor::MiddleLeft;
    o.wrap = false;
    // This is half the triangle's width. An inner height of 40 at 1 pixel per unit gives min(12,
    // 8) = 8, so the arrow is 16 wide and 8 high, and the caption gives up 16 pixels for it.
    const float arrow = std::min(inner.height * 0.3f, 8 * ppu);
    ImGuiTextPainter::Draw(list, ImGui::GetFont(), {{dropdown.captionText(), dropdown.textColor}},
                           {inner.x, inner.y, std::max(0.0f, inner.width - arrow * 2), inner.height}, o);
    const float cx = inner.xMax() - arrow, cy = inner.y + inner.height * 0.5f;
    list->AddTriangleFilled(ImVec2(cx - arrow, cy - arrow * 0.5f), ImVec2(cx + arrow, cy - arrow * 0.5f),
                            ImVec2(cx, cy + arrow * 0.5f), Colour(dropdown.textColor));
}

void UiClientModule::DrawOpenDropdown(ImDrawList* list, World& world) {
    UiDropdown* dropdown = UiEventSystem::Of(world).openDropdown();
    // The empty check also protects the lookup of the last option below, which would otherwise ask
    // for index -1.
    if (!dropdown || !dropdown->IsExpanded() || dropdown->options.empty()) return;
    const UiRect first = dropdown->OptionScreenRect(0);
    const UiRect last = dropdown->OptionScreenRect(static_cast<int>(dropdown->options.size()) - 1);
    // Options are taken to run downwards at equal width: top and width come from the first, the
    // bottom edge from the last.
    const UiRect all{first.x, first.y, first.width, last.yMax() - first.y};
    // False replaces the current clip rather than intersecting with it, so the list may reach
    // anywhere on the screen.
    list->PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(world.screen().width), static_cast<float>(world.screen().height)), false);
    list->AddRectFilled(Min(all), Max(all), Colour(dropdown->listColor));
    list->AddRect(Min(all), Max(all), IM_COL32(0, 0, 0, 90));
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const RectTransform* rt = dropdown->rectTransform();
    const float ppu = rt ? rt->PixelsPerUnit().y : 1.0f;
    ImGuiTextPainter::Options o;
    o.fontPixels = dropdown->fontSize * ppu;
    o.alignment = TextAnchor::MiddleLeft;
    o.wrap = false;
    for (int i = 0; i < static_cast<int>(dropdown->options.size()); ++i) {
        const UiRect r = dropdown->OptionScreenRect(i);
        const bool hovered = r.Contains({mouse.x, mouse.y});
        // The hovered row gets the full highlight, the selected one 60 percent of its alpha; a row
        // that is both counts as hovered.
        if (hovered || i == dropdown->value)
            list->AddRectFilled(Min(r), Max(r), Colour(dropdown->itemHighlightColor, {1, 1, 1, hovered ? 1.0f : 0.6f}));
        ImGuiTextPainter::Draw(list, ImGui::GetFont(), {{dropdown->options[static_cast<size_t>(i)], dropdown->textColor}},
                               Inset(r, 8 * ppu, 0), o);
    }
    list->PopClipRect();
}

void UiClientModule::DrawToast(World& world) {
    const Toast* toast = Device::CurrentToast(world);
    if (!toast || toast->text.empty()) return;
    const float age = static_cast<float>(world.time() - toast->shownAt);
    // Fades in over 0.15 seconds and out over the last 0.3. With a duration of 2, age 0.075 gives
    // 0.5, age 1 is clamped to 1, and age 1.85 gives 0.15 / 0.3 = 0.5. Past the duration the
    // result is 0.
    const float fade = std::clamp(std::min(age / 0.15f, (toast->duration - age) / 0.3f), 0.0f, 1.0f);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    const float w = static_cast<float>(world.screen().width), h = static_cast<float>(world.screen().height);
    ImGuiTextPainter::Options o;
    o.fontPixels = ImGui::GetFontSize();
    o.alignment = TextAnchor::MiddleCenter;
    o.tint = {1, 1, 1, fade};
    const std::vector<TextRun> runs = {{toast->text, {1, 1, 1, 1}}};
    const Vector2 size = ImGuiTextPainter::Measure(font, runs, w * 0.8f, o);
    // Centred across the screen and at 85 percent of its height, with padding of 14 and 8. Text of
    // 100 by 20 on an 800 by 600 screen gives a box at 336, 492 of 128 by 36.
    const UiRect box{(w - size.x) * 0.5f - 14, h * 0.85f - size.y * 0.5f - 8, size.x + 28, size.y + 16};
    list->AddRectFilled(Min(box), Max(box), IM_COL32(20, 20, 20, static_cast<int>(200 * fade)), 10.0f);
    // The inset takes the padding off again, leaving the measured text size.
    ImGuiTextPainter::Draw(list, font, runs, Inset(box, 14, 8), o);
}
