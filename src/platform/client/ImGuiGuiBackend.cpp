/*
 * Turns GUI calls into ImGui items and draw-list shapes inside one window that BeginPass opens and
 * EndPass closes. The two share open_ with the drawing calls: while it is false, labels and boxes
 * return at once, a button reads as not pressed, and fields and toggles hand back the value they
 * were given. Interactive controls submit an ImGui item under an id from ControlId. Labels, boxes
 * and buttons parse their text into runs and leave layout to ImGuiTextPainter. focusNext_ carries
 * a focus request to the next text field drawn in an open pass.
 */
#include "platform/client/ImGuiGuiBackend.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "platform/client/ImGuiTextPainter.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Utf8.h"

namespace {

// The window covers the whole display, so it must stay invisible and must not rise above other
// ImGui windows when clicked. NoSavedSettings keeps it out of ImGui's settings file.
constexpr ImGuiWindowFlags kPassWindow = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

ImVec2 Min(const GuiRect& r) { return ImVec2(r.x, r.y); }
ImVec2 Max(const GuiRect& r) { return ImVec2(r.x + r.width, r.y + r.height); }
UiRect ToUi(const GuiRect& r) { return {r.x, r.y, r.width, r.height}; }

ImGuiTextPainter::Options LabelOptions(TextAnchor alignment, bool wrap) {
    ImGuiTextPainter::Options o;
    o.fontPixels = ImGui::GetFontSize();
    o.alignment = alignment;
    o.wrap = wrap;
    return o;
}

const Color kText{1, 1, 1, 1};

// The text of `s` up to `maxBytes` bytes, cut at a character boundary.
std::string CutBytes(std::string s, int maxBytes) {
    // A limit of 0 or less means no limit.
    if (maxBytes <= 0 || s.size() <= static_cast<size_t>(maxBytes)) return s;
    size_t end = 0;
    while (end < s.size()) {
        // Steps over whole characters: "aé" takes 3 bytes, so with a limit of 2 the walk stops
        // after "a" rather than splitting the second character.
        const size_t next = Utf8::Next(s, end);
        if (next > static_cast<size_t>(maxBytes)) break;
        end = next;
    }
    s.resize(end);
    return s;
}

// Lets InputText edit a std::string in place. Resizing may move the string's storage, so ImGui
// must be given the new address before it goes on writing.
int ResizeCallback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* s = static_cast<std::string*>(data->UserData);
        s->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = s->data();
    }
    return 0;
}

}  // namespace

void ImGuiGuiBackend::BeginPass(std::uint64_t) {
    open_ = false;
    ImGuiContext* context = ImGui::GetCurrentContext();
    // ImGui::Begin may only be called between NewFrame and the end of the frame; WithinFrameScope,
    // from the internal header, tells whether that holds.
    if (!context || !context->WithinFrameScope) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // A further pass in the same frame names the same window and so appends to it. Begin's result
    // can be ignored because End is required whatever it returns.
    ImGui::Begin("##OnGUI", nullptr, kPassWindow);
    open_ = true;
}

void ImGuiGuiBackend::EndPass() {
    if (!open_) return;
    ImGui::End();
    open_ = false;
}

// Each hash seeds the next, so kind, text and rectangle all count. The rectangle is hashed by its
// bytes, so moving a control even slightly gives it a new id and ends a press in progress. Two
// controls that agree in all three share an id unless the caller's ID stack separates them.
unsigned ImGuiGuiBackend::ControlId(const char* kind, std::string_view text, const GuiRect* rect) {
    ImGuiID id = ImHashStr(kind);
    id = ImHashData(text.data(), text.size(), id);
    if (rect) id = ImHashData(rect, sizeof(GuiRect), id);
    return id;
}

void ImGuiGuiBackend::Label(const GuiRect* rect, std::string_view text) {
    if (!open_) return;
    const auto runs = RichText::Parse(text, kText);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (rect) {
        // Text placed at a rectangle is cut off at its edges and does not move the automatic
        // layout's cursor.
        list->PushClipRect(Min(*rect), Max(*rect), true);
        ImGuiTextPainter::Draw(list, ImGui::GetFont(), runs, ToUi(*rect), LabelOptions(TextAnchor::UpperLeft, true));
        list->PopClipRect();
        return;
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const auto options = LabelOptions(TextAnchor::UpperLeft, true);
    // Measure and Draw get the same width and options, so they wrap alike and the reserved height
    // fits what is drawn.
    const Vector2 size = ImGuiTextPainter::Measure(ImGui::GetFont(), runs, width, options);
    ImGuiTextPainter::Draw(list, ImGui::GetFont(), runs, {at.x, at.y, width, size.y}, options);
    // Draw-list text is unknown to ImGui's layout; Dummy claims the space so that the next
    // automatic control lands below it.
    ImGui::Dummy(ImVec2(std::max(1.0f, size.x), std::max(ImGui::GetFontSize(), size.y)));
}

void ImGuiGuiBackend::Box(const GuiRect& rect, std::string_view text) {
    if (!open_) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(Min(rect), Max(rect), IM_COL32(60, 60, 60, 190), 3.0f);
    list->AddRect(Min(rect), Max(rect), ImGui::GetColorU32(ImGuiCol_Border), 3.0f);
    if (text.empty()) return;
    list->PushClipRect(Min(rect), Max(rect), true);
    // Insets the caption by 4 pixels at the sides and 2 above and below: a 100 x 20 box leaves 92
    // x 16. A box smaller than the margins gives 0, not a negative size.
    GuiRect inner{rect.x + 4, rect.y + 2, std::max(0.0f, rect.width - 8), std::max(0.0f, rect.height - 4)};
    ImGuiTextPainter::Draw(list, ImGui::GetFont(), RichText::Parse(text, kText), ToUi(inner),
                           LabelOptions(TextAnchor::UpperCenter, true));
    list->PopClipRect();
}

bool ImGuiGuiBackend::Button(const GuiRect* rect, std::string_view text) {
    if (!open_) return false;
    const auto runs = RichText::Parse(text, kText);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 size;
    if (rect) {
        ImGui::SetCursorScreenPos(Min(*rect));
        // InvisibleButton does not accept a zero size, hence the minimum of 1.
        size = ImVec2(std::max(1.0f, rect->width), std::max(1.0f, rect->height));
    } else {
        // Wrapping is off, so the huge width has no effect. Text of 40 x 14 with frame padding of
        // 4 x 3 gives a button of 48 x 20.
        const Vector2 t = ImGuiTextPainter::Measure(ImGui::GetFont(), runs, 1e9f, LabelOptions(TextAnchor::UpperLeft, false));
        size = ImVec2(t.x + style.FramePadding.x * 2, std::max(t.y, ImGui::GetFontSize()) + style.FramePadding.y * 2);
    }
    ImGui::PushID(static_cast<int>(ControlId("button", text, rect)));
    // The item comes before the drawing because its held and hovered state picks the fill colour.
    // Those queries refer to the last item submitted, so no other item may come between them.
    const bool pressed = ImGui::InvisibleButton("##button", size);
    const bool held = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(a, b, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button),
                        style.FrameRounding);
    list->PushClipRect(a, b, true);
    ImGuiTextPainter::Draw(list, ImGui::GetFont(), runs, {a.x, a.y, b.x - a.x, b.y - a.y},
                           LabelOptions(TextAnchor::MiddleCenter, false));
    list->PopClipRect();
    return pressed;
}

std::string ImGuiGuiBackend::TextField(const GuiRect& rect, std::string_view text, int maxLength) {
    if (!open_) return std::string(text);
    ImGui::SetCursorScreenPos(Min(rect));
    ImGui::SetNextItemWidth(std::max(1.0f, rect.width));
    // Centres the text vertically through the frame padding: a height of 30 with a 14 pixel font
    // gives 8 above and below. A field lower than the font gets no padding.
    const float padY = std::max(0.0f, (rect.height - ImGui::GetFontSize()) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, padY));
    // The text is left out of the id; otherwise each typed character would change the id and drop
    // the focus.
    ImGui::PushID(static_cast<int>(ControlId("field", {}, &rect)));
    scratch_.assign(text);
    // GetID sees the id pushed above, so it yields the one InputText will use. A field already
    // being edited is not focused again, and the request is spent either way.
    if (focusNext_ && ImGui::GetActiveID() != ImGui::GetID("##field")) ImGui::SetKeyboardFocusHere();
    focusNext_ = false;
    // The buffer size counts the terminating zero, which a std::string stores beyond its capacity.
    ImGui::InputText("##field", scratch_.data(), scratch_.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                     ResizeCallback, &scratch_);
    scratch_.resize(std::char_traits<char>::length(scratch_.c_str()));  // a shortened text keeps the old size
    ImGui::PopID();
    ImGui::PopStyleVar();
    // Sanitising comes first because it can change the byte length and the cut needs valid
    // character boundaries. The limit counts bytes, not characters.
    return CutBytes(Utf8::Sanitize(scratch_), maxLength);
}

bool ImGuiGuiBackend::Toggle(const GuiRect& rect, bool value, std::string_view text) {
    if (!open_) return value;
    ImGui::SetCursorScreenPos(Min(rect));
    // The value is not part of the id, so flipping the toggle does not change its identity.
    ImGui::PushID(static_cast<int>(ControlId("toggle", text, &rect)));
    bool v = value;
    ImGui::Checkbox("##toggle", &v);
    ImGui::SameLine();
    // The end pointer is needed because a string_view may lack a terminating zero. The caption is
    // shown as it is, without parsing style tags.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopID();
    return v;
}
