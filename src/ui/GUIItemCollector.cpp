/*
 * Holds one entry and presents it through an icon, a count and a name. Set stores the entry with
 * its inventory and list type and refreshes at once; Refresh derives all three widgets from the
 * entry, so it can be repeated freely to pick up changes. The other methods answer questions about
 * the entry for drags and drops.
 */
#include "ui/GUIItemCollector.h"

#include "core/Korvo.h"
#include "core/Localization.h"
#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

std::string GUIItemCollector::DisplayName(const ItemData* item) {
    return item ? Localization::Get(item->ItemName) : std::string();
}

void GUIItemCollector::Set(std::shared_ptr<ItemCollector> entry, CharacterInventory* inventory, const std::string& type) {
    Item = std::move(entry);
    currentInventory.Reset(inventory);
    Type = type;
    Refresh();
}

// An entry whose count has fallen to 0 counts as empty even while the cell still holds it.
bool GUIItemCollector::HasEntry() const { return Item && Item->Item && Item->Num > 0; }

ItemData* GUIItemCollector::Definition() const {
    if (!Item) return nullptr;
    ItemManager* catalogue = Korvo::itemManager().Get();
    // The catalogue is asked first by index; the entry's own item reference is the fallback when
    // there is no catalogue or it doesn't know the index.
    if (ItemData* known = catalogue ? catalogue->GetItem(Item->ItemIndex) : nullptr) return known;
    return Item->Item.Get();
}

GameObject* GUIItemCollector::PickupObject() const {
    // Only in a ground cell does the entry's item stand for an object lying in the world; in other
    // lists the object must not be taken for a pickup.
    if (Type != "Ground" || !Item || !Item->Item) return nullptr;
    GameObject* object = &Item->Item->gameObject();
    return object->IsBeingDestroyed() ? nullptr : object;
}

void GUIItemCollector::Refresh() {
    const bool shown = HasEntry();
    const ItemData* item = shown ? Definition() : nullptr;
    if (UiImage* icon = Icon.Get()) {
        if (item && !item->ImageSprite.empty()) icon->SetSprite(item->ImageSprite.path);
        // The icon depends on a definition being found, while count and name depend on the entry
        // alone.
        icon->SetEnabled(item != nullptr);
    }
    if (UiText* count = Num.Get()) {
        // A count of 3 reads "x3"; a single item gets an empty text.
        count->SetText(shown && Item->Num > 1 ? "x" + std::to_string(Item->Num) : std::string());
        count->SetEnabled(shown);
    }
    if (UiText* name = Name.Get()) {
        name->SetText(DisplayName(item));
        name->SetEnabled(shown);
    }
}

KORVO_COMPONENT(GUIItemCollector, Field("Icon", &GUIItemCollector::Icon), Field("Num", &GUIItemCollector::Num),
                Field("Name", &GUIItemCollector::Name), Field("UpdateEnabled", &GUIItemCollector::UpdateEnabled),
                Field("Type", &GUIItemCollector::Type))
