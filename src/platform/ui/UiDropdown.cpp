/*
 * Keeps the chosen index and the open state of a drop-down list and works out where its options
 * lie on screen. The control's own click toggles the list, while a press on an option is handled
 * by the event system, which asks OptionAt and then calls SetValue and Hide. Show and Hide keep
 * `expanded_` in step with the event system's record of the open list.
 */
#include "platform/ui/UiDropdown.h"

#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEventSystem.h"

KORVO_COMPONENT(UiDropdown, Base<UiSelectable>(), Field("options", &UiDropdown::options),
                Field("value", &UiDropdown::value), Field("fontSize", &UiDropdown::fontSize),
                Field("itemHeight", &UiDropdown::itemHeight), Field("textColor", &UiDropdown::textColor),
                Field("listColor", &UiDropdown::listColor), Field("itemHighlightColor", &UiDropdown::itemHighlightColor),
                Field("onValueChanged", &UiDropdown::onValueChangedMessages),
                Message("OnPointerClick", &UiDropdown::OnPointerClick))

void UiDropdown::SetValueWithoutNotify(int index) {
    const int count = static_cast<int>(options.size());
    // The empty list is handled apart because its clamp range would be 0 to -1.
    value = count == 0 ? 0 : Math::Clamp(index, 0, count - 1);
}

void UiDropdown::SetValue(int index) {
    const int old = value;
    SetValueWithoutNotify(index);
    if (value == old) return;
    onValueChanged.Emit(value);
    UiMessageBinding::InvokeAll(onValueChangedMessages, MessageArg(value), name());
}

void UiDropdown::ClearOptions() {
    options.clear();
    value = 0;
}

void UiDropdown::AddOptions(const std::vector<std::string>& more) { options.insert(options.end(), more.begin(), more.end()); }

std::string UiDropdown::captionText() const {
    if (value < 0 || value >= static_cast<int>(options.size())) return {};
    return options[static_cast<size_t>(value)];
}

void UiDropdown::Show() {
    if (expanded_ || !IsInteractable() || options.empty()) return;
    expanded_ = true;
    UiEventSystem::Of(world()).SetOpenDropdown(this);
}

void UiDropdown::Hide() {
    if (!expanded_) return;
    // Cleared before the call below, because SetOpenDropdown calls Hide again on the list it lets
    // go; that second call then returns at the check above.
    expanded_ = false;
    UiEventSystem::Of(world()).SetOpenDropdown(nullptr);
}

UiRect UiDropdown::OptionScreenRect(int index) const {
    const UiRect own = ScreenRect();
    float h = own.height;
    if (itemHeight > 0)
        if (const RectTransform* rt = rectTransform()) h = itemHeight * rt->PixelsPerUnit().y;
    const float total = h * static_cast<float>(options.size());
    const float screenH = static_cast<float>(world().screen().height);
    // Opens below when the list fits there, or when there is no room above either. On a 600 high
    // screen, a control at y 500, 40 high with four options, needs 160: 540 + 160 is too much, so
    // the list starts at 340 and option 2 at 420.
    const bool below = own.yMax() + total <= screenH || own.y < total;
    const float top = below ? own.yMax() : own.y - total;
    return {own.x, top + h * static_cast<float>(index), own.width, h};
}

int UiDropdown::OptionAt(const Vector2& point) const {
    if (!expanded_) return -1;
    for (int i = 0; i < static_cast<int>(options.size()); ++i)
        if (OptionScreenRect(i).Contains(point)) return i;
    return -1;
}

void UiDropdown::OnPointerClick(const PointerEventData& e) {
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    if (expanded_)
        Hide();
    else
        Show();
}

void UiDropdown::OnDisable() {
    UiSelectable::OnDisable();
    // Without this, a disabled control would stay registered as the open list and go on catching
    // presses.
    Hide();
}
