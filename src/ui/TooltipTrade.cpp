/*
 * Holds one stack entry while the player picks a number. OpenDrop stores the entry and fills the
 * field, Less and More read back what was typed before stepping it, and Ok drops the amount and
 * ends through Cancel, which lets go of the entry.
 */
#include "ui/TooltipTrade.h"

#include <algorithm>
#include <charconv>

#include "core/Localization.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/UiInputField.h"
#include "platform/ui/UiText.h"
#include "ui/GUIItemCollector.h"
#include "ui/InventoryScreen.h"

TooltipTrade* TooltipTrade::Find(World& world) { return world.FindObjectOfType<TooltipTrade>(true); }

GameObject* TooltipTrade::DialogObject() { return Dialog ? Dialog.Get() : &gameObject(); }

void TooltipTrade::Start() {
    // OpenDrop may have run before Start; hiding the dialog then would close a question just
    // asked.
    if (!trading) DialogObject()->SetActive(false);
}

void TooltipTrade::SetNumber(int n) {
    // The upper bound stays at 1 or more because std::clamp needs its low bound not to exceed the
    // high one.
    const int most = entry_ ? std::max(1, entry_->Num) : 1;
    number = std::clamp(n, 1, most);
    if (UiInputField* field = Number.Get()) field->SetTextWithoutNotify(std::to_string(number));
}

void TooltipTrade::OpenDrop(std::shared_ptr<ItemCollector> entry) {
    if (!entry) return;
    entry_ = std::move(entry);
    trading = true;
    if (UiText* title = Title.Get())
        title->SetText(Localization::Get("TradeTitle") + "  " + GUIItemCollector::DisplayName(entry_->Item.Get()));
    DialogObject()->SetActive(true);
    SetNumber(entry_->Num);
}

void TooltipTrade::UpdateNumber() {
    const std::string text = Number ? Number->text : std::string();
    int n = 0;
    // The whole text has to be one number that fits an int: "12" gives 12, while "", "12x" and an
    // overflowing value give 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    number = error == std::errc() && end == text.data() + text.size() ? n : 0;
}

void TooltipTrade::Less() {
    UpdateNumber();
    SetNumber(number - 1);
}

void TooltipTrade::More() {
    UpdateNumber();
    SetNumber(number + 1);
}

void TooltipTrade::All() { SetNumber(entry_ ? entry_->Num : 1); }

void TooltipTrade::Ok() {
    UpdateNumber();
    if (trading && entry_ && entry_->Item) {
        // Typed text has not passed through SetNumber, so it is clamped here: 50 asked of a stack
        // of 30 drops 30.
        const int n = std::clamp(number, 1, std::max(1, entry_->Num));
        Log::Info("Trade " + entry_->Item->ItemName + " to " + std::to_string(n));
        InventoryScreen::Drop(world(), entry_, n);
    }
    // Closing comes last because it resets entry_, which the drop still needs.
    Cancel();
}

void TooltipTrade::Cancel() {
    trading = false;
    entry_.reset();
    DialogObject()->SetActive(false);
}

KORVO_COMPONENT(TooltipTrade, Field("Number", &TooltipTrade::Number), Field("Title", &TooltipTrade::Title),
                Field("Dialog", &TooltipTrade::Dialog), Message("UpdateNumber", &TooltipTrade::UpdateNumber),
                Message("Less", &TooltipTrade::Less), Message("More", &TooltipTrade::More), Message("All", &TooltipTrade::All),
                Message("Ok", &TooltipTrade::Ok), Message("Cancel", &TooltipTrade::Cancel))
