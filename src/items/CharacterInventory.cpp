/*
 * Holds a character's items and keeps the entry list, the equipment slots on the body, the
 * first-person view and the server's copy of the list in step. Adding runs through AddCommon and
 * removing mostly through RemoveCommon; Update watches UpdateCount to announce equipment and to
 * send the list to its owner. A remote owner changes its list at once and sends a command, which
 * the server checks against its own copy. The server answers with its list, and the owner merges
 * it unless it is older than the owner's latest request. Awake must number the slots before
 * anything is equipped.
 */
#include "items/CharacterInventory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "characters/CharacterRequests.h"
#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "items/FPSItemEquipment.h"
#include "items/FPSItemUsing.h"
#include "items/FPSWeaponEquipment.h"
#include "items/InventoryText.h"
#include "items/ItemData.h"
#include "items/ItemEquipment.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/render/Camera.h"
#include "platform/scene/World.h"

namespace {
// Looked up at each use, so a missing or destroyed item manager reads as null and the callers give
// up without a change.
ItemManager* Catalogue() { return Korvo::itemManager().Get(); }
}  // namespace

CharacterInventory::CharacterInventory() { SendInterval = 1.0f; }

// Gives None both for a null item and for one without equipment. A caller that compares two kinds
// has to rule those out first, as DropItemBySameEquipType does.
EquipType CharacterInventory::KindOf(const ItemData* item) {
    ItemEquipment* e = item ? item->Equipment() : nullptr;
    return e ? e->itemType : EquipType::None;
}

std::string CharacterInventory::Who() const {
    return "\"" + gameObject().name() + "\" (net id " + std::to_string(netId()) + ")";
}

// True on the server for a character that a client controls. This is the list that commands are
// checked against; it is false for a host's own character and for one that no connection owns.
bool CharacterInventory::IsServerCopy() const { return isServer() && !ControlsList(); }

// True on a client for the character it controls. This side takes units out ahead of the server
// and counts its requests; a host does neither, since its list is already the server's.
bool CharacterInventory::IsRemoteOwner() const { return !isServer() && isClient() && ControlsList(); }

// A refusal also has the list sent again, because the owner may have removed the units before the
// command arrived.
void CharacterInventory::RefuseCommand(const char* command, const std::string& why) {
    Log::Warning(std::string(command) + " refused for " + Who() + ": " + why);
    ResyncOwner();
}

void CharacterInventory::ResyncOwner() {
    if (!IsServerCopy()) return;
    // Makes Update see a changed count and compare the list with an empty text, so that the list
    // goes out even when nothing changed on the server. The subtraction is unsigned: a count of 0
    // wraps to the largest value, which still differs.
    syncedText_.clear();
    syncedCount_ = UpdateCount.Get() - 1u;
}

// Tells whether this instance decides what the list holds. In a network game that is the side with
// local control, or the server for a character without a connection. Where there is no
// CharacterSystem the server decides.
bool CharacterInventory::ControlsList() const {
    if (!isServer() && !isClient()) return true;  // not networked: everything is local
    if (CharacterSystem* c = character.Get())
        return c->IsLocalControl() || (isServer() && connectionToClient() == kNoConnection);
    return isServer();
}

// ============================================================================
// Lifecycle
// ============================================================================

void CharacterInventory::Awake() {
    character.Reset(GetComponent<CharacterSystem>());
    // Found by its registered name, so the class itself need not be known here.
    for (auto& c : gameObject().components())
        if (c->Type() && c->Type()->name == "PlayerView") playerView.Reset(c.get());
    itemStickers.clear();
    for (ItemSticker* slot : gameObject().GetComponentsInChildren<ItemSticker>(true)) {
        // A slot's Index is its position in itemStickers. Entries store it as EquipIndex,
        // GetStickerByItemCollector uses it to reach the slot directly, and the equipment text
        // lists the slots in this order. The vector must therefore not be reordered or shortened
        // later.
        slot->Index = static_cast<int>(itemStickers.size());
        slot->ItemIndex = -1;
        itemStickers.emplace_back(slot);
        if (slot->equipType == EquipType::FPSItemView) FPSObject.Reset(slot);
    }
}

void CharacterInventory::Start() {
    // Pointer is the camera object of the player view where there is one, otherwise the
    // first-person anchor.
    if (Component* view = playerView.Get())
        if (Camera* camera = view->gameObject().GetComponentInChildren<Camera>(true)) Pointer.Reset(&camera->gameObject());
    if (!Pointer)
        if (ItemSticker* anchor = FPSObject.Get()) Pointer.Reset(&anchor->gameObject());
    if (EquipStarter) ApplyStarterItem();
    IsReady = true;
}

void CharacterInventory::Update() {
    // Removing an entry moves the later ones up, so the positions are written anew each frame.
    // With three entries, removing the one at 1 turns 2 into 1 at the next update.
    for (size_t i = 0; i < Items.size(); ++i) Items[i]->InventoryIndex = static_cast<int>(i);
    // The equipment announcement of a player character, on every change: the server's
    // instance wears what it names (its armour counts in the damage), watched or not.
    if (CharacterSystem* c = character.Get(); c && ControlsList() && IsReady && LateUpdateCount != UpdateCount.Get()) {
        AnnounceStickers(GenStickerTextData());
        LateUpdateCount = UpdateCount.Get();
    }
    // Server: an open container stays open only for a live character within reach.
    if (isServer() && PeerTrade) TradeOpen(nullptr);
    if (isServer()) UpdateUse();
    // Server: the latest hold the rate limit held back takes effect as soon as it allows.
    if (holdPending_ && holdLimit_.Allow(world().time())) {
        holdPending_ = false;
        ApplyHold(pendingHold_);
    }
    // The owner tells the server what it holds, once its authority is known.
    if (heldIndex_ != heldAnnounced_ && IsRemoteOwner()) {
        // SetHeld sends a hold at once when it can. This catches a hold made before the client had
        // authority, and one where TargetSyncItems found that the server's hands differ.
        heldAnnounced_ = heldIndex_;
        Send(&CharacterInventory::CmdHoldItem, heldIndex_);
    }
    // The server's copy changed: the owner's list follows.
    if (IsServerCopy() && syncedCount_ != UpdateCount.Get()) {
        syncedCount_ = UpdateCount.Get();
        std::string text = GetItemDataText();
        // The count also moves for changes that the text does not show, such as equipping.
        // Comparing the texts keeps those from being sent.
        if (text != syncedText_) {
            syncedText_ = text;
            // The number of handled requests goes with the list, so that the owner can tell
            // whether this copy already includes its latest one.
            SendTo(connectionToClient(), &CharacterInventory::TargetSyncItems, std::move(text),
                   static_cast<int>(changesHandled_), heldIndex_);
        }
    }
}

void CharacterInventory::LateUpdate() {
    // Checked after Update, so hands emptied by a removal there get the default hand in the same
    // frame.
    if (IsFreeHanded()) MeleeMode();
}

// ============================================================================
// Adding
// ============================================================================

int CharacterInventory::OccupiedCount() const {
    // An entry whose item no longer exists takes up no place in the limit.
    return static_cast<int>(std::count_if(Items.begin(), Items.end(), [](const ItemEntry& e) { return e->Item; }));
}

// Gives the first entry with the item's ID. Items that do not stack can fill several entries;
// CountItem adds those up.
ItemEntry CharacterInventory::FindByID(const ItemData* item) const {
    if (!item) return nullptr;
    for (const auto& e : Items)
        if (ItemData* held = e->Item.Get(); held && held->ItemID == item->ItemID) return e;
    return nullptr;
}

// Common path of the adding methods. It looks for an entry by ItemIndex when matchIndex is 0 or
// more, otherwise by ItemID. A match that stacks grows; in other cases a new entry is appended, if
// the limit allows it. Returns the entry that received the units, or nullptr when nothing was
// added.
ItemEntry CharacterInventory::AddCommon(ItemData* item, int num, int numtag, int shortcut, bool limited, EquipWhen when,
                                        int matchIndex) {
    Touch();
    ItemManager* items = Catalogue();
    if (!items || !item || num <= 0) return nullptr;
    ItemData* entryItem = items->CloneItemData(item);
    if (!entryItem) return nullptr;
    for (const auto& e : Items) {
        ItemData* held = e->Item.Get();
        const bool same = matchIndex >= 0 ? e->ItemIndex == matchIndex : (held && held->ItemID == entryItem->ItemID);
        if (!same) continue;
        // An item that does not stack gets an entry of its own, so the search can end here.
        if (!entryItem->Stack) break;
        // Added in 64 bits, since 2147483647 + 1 does not fit an int. A sum that is too large
        // leaves the entry as it was.
        const std::int64_t total = static_cast<std::int64_t>(e->Num) + num;
        if (total > std::numeric_limits<int>::max()) {
            Log::Error("Add refused: " + std::to_string(num) + " more units of " + InventoryText::ForLog(entryItem->ItemName) +
                       " would pass the largest count");
            return nullptr;
        }
        e->Num = static_cast<int>(total);
        return e;
    }
    // The limit applies to new entries alone. With LimitedSlot 10 and ten entries in use, a stack
    // that is already there still grows, while an item of a new kind is refused.
    if (limited && Limited && OccupiedCount() >= LimitedSlot) return nullptr;
    auto entry = std::make_shared<ItemCollector>();
    entry->Item.Reset(entryItem);
    entry->ItemIndex = entryItem->ItemIndex;
    entry->NumTag = numtag;
    entry->Shortcut = shortcut;
    entry->EquipIndex = -1;
    // An item that does not stack enters as one unit whatever num says. The trade and drop
    // commands therefore cap such items at one.
    entry->Num = entryItem->Stack ? num : 1;
    entry->InventoryIndex = static_cast<int>(Items.size());
    Items.push_back(entry);
    if (ItemEquipment* equip = entryItem->Equipment()) {
        // Equipping comes after the entry is in the list, because the equipping methods walk
        // Items. The callers that rebuild a list from text or fill the server's copy pass Never,
        // so no models appear there.
        const bool equipNow = when == EquipWhen::AutoEquip ? equip->AutoEquip
                              : when == EquipWhen::AutoEquipOrToggle ? (equip->AutoEquip || equip->AutoToggle)
                                                                     : false;
        if (equipNow) EquipItemByCollector(entry);
    }
    return entry;
}

ItemEntry CharacterInventory::AddItemByItemData(ItemData* item, int num, int numtag, int shortcut) {
    return AddCommon(item, num, numtag, shortcut, true, EquipWhen::AutoEquip, -1);
}

// For lists read from text: the slot limit must not cut them short, and what is worn comes from
// elsewhere.
ItemEntry CharacterInventory::AddItemByItemDataNoLimit(ItemData* item, int num, int numtag, int shortcut) {
    return AddCommon(item, num, numtag, shortcut, false, EquipWhen::Never, -1);
}

ItemEntry CharacterInventory::AddItemByIndex(int index, int num, int numtag) {
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItem(index) : nullptr;
    if (!item) {
        Touch();
        return nullptr;
    }
    return AddCommon(item, num, numtag, -1, true, EquipWhen::AutoEquipOrToggle, index);
}

ItemEntry CharacterInventory::AddItemByCollector(const ItemCollector* source) {
    // With no source this still goes through AddCommon, which reports the change and returns
    // nullptr.
    if (!source) return AddCommon(nullptr, 0, -1, -1, true, EquipWhen::Never, -1);
    return AddCommon(source->Item.Get(), source->Num, source->NumTag, source->Shortcut, true,
                     EquipWhen::AutoEquipOrToggle, -1);
}

ItemEntry CharacterInventory::AddItemByCollector(const ItemCollector* source, int num, int shortcut) {
    if (!source) return AddCommon(nullptr, 0, -1, -1, true, EquipWhen::Never, -1);
    return AddCommon(source->Item.Get(), num, source->NumTag, shortcut, true, EquipWhen::AutoEquipOrToggle, -1);
}

ItemEntry CharacterInventory::AddItemByCollector(const ItemCollector* source, int num) {
    if (!source) return AddCommon(nullptr, 0, -1, -1, true, EquipWhen::Never, -1);
    return AddCommon(source->Item.Get(), num, source->NumTag, source->Shortcut, true, EquipWhen::AutoEquipOrToggle, -1);
}

// Tells beforehand whether AddItemByItemData would succeed, without changing anything. For a stack
// that is already held only the largest count matters; otherwise an entry must be free. The
// commands ask this before they take units from the other side, so that no unit is left without a
// place.
bool CharacterInventory::AddItemTest(ItemData* item, int num) const {
    if (!Catalogue() || !item || num <= 0) return false;
    if (ItemEntry held = FindByID(item); held && item->Stack)
        return static_cast<std::int64_t>(held->Num) + num <= std::numeric_limits<int>::max();
    return !(Limited && OccupiedCount() >= LimitedSlot);
}

bool CharacterInventory::AddItemTest(const ItemCollector* source, int num) const {
    ItemManager* items = Catalogue();
    ItemData* item = items && source ? items->CloneItemData(source->Item.Get()) : nullptr;
    return item ? AddItemTest(item, num) : false;
}

// ============================================================================
// Removing and counting
// ============================================================================

bool CharacterInventory::RemoveCommon(const ItemEntry& entry, int num, bool quiet) {
    // Takes up to num units and erases the entry when none are left: 3 held and 5 asked gives 0
    // and still returns true. A caller that needs the exact number has to check first, as
    // TakeForCommand does. num must be positive, since a negative one would raise the count.
    if (!entry) return false;
    if (entry->Num < 1) {
        if (!quiet) Log::Info((entry->Item ? entry->Item->ItemName : std::string()) + " Is no more");
        return false;
    }
    entry->Num = entry->Num >= num ? entry->Num - num : 0;
    if (entry->Num < 1) {
        // Unequipped while it is still listed, because clearEquippedIndex reaches the entry
        // through Items.
        RemoveEquipItemByCollector(entry);
        Items.erase(std::remove(Items.begin(), Items.end(), entry), Items.end());
    }
    return true;
}

// The owner's own spending, such as ammunition. The unit leaves this list at once, and a remote
// owner then reports it with CmdSpendItem so that the server's copy follows.
bool CharacterInventory::RemoveItem(ItemData* item, int num) {
    Touch();
    if (!Catalogue() || !item || num <= 0) return false;
    if (!RemoveCommon(FindByID(item), num, false)) return false;
    if (IsRemoteOwner()) {
        // Counted before the command is sent: from here on, list copies made before the server
        // handled it are ignored and cannot bring the units back.
        NoteCommandSent();
        Send(&CharacterInventory::CmdSpendItem, item->ItemID, num);
    }
    return true;
}

// For units that another command takes out on the server, so no CmdSpendItem is sent. Anywhere but
// on a remote owner it does nothing, because there the command itself changes this list.
void CharacterInventory::RemoveAhead(ItemData* item, int num) {
    if (IsRemoteOwner() && item && num > 0) RemoveCommon(FindByID(item), num, true);
}

int CharacterInventory::CountItem(const ItemData* item) const {
    if (!item) return 0;
    // Summed in 64 bits and capped at the largest int on return; an entry with a negative count
    // adds nothing.
    std::int64_t total = 0;
    for (const auto& e : Items)
        if (e->Item && e->Item->ItemID == item->ItemID) total += std::max(e->Num, 0);
    return static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

// All or nothing: it refuses the command unless the list holds the full number. After true the
// caller can hand over or spawn exactly num units.
bool CharacterInventory::TakeForCommand(const char* command, ItemData* item, int num) {
    const int held = CountItem(item);
    if (!item || num < 1 || held < num) {
        RefuseCommand(command, "the inventory holds " + std::to_string(held) + " of \"" +
                                   (item ? InventoryText::ForLog(item->ItemName) : std::string("?")) + "\", not " +
                                   std::to_string(num));
        return false;
    }
    Touch();
    // Entry by entry, first to last, as non-stackable items are one unit per entry.
    int left = num;
    while (left > 0) {
        // Looked up anew each round, because an emptied entry has been erased. With three entries
        // of one unit and num 2, the first goes, then the one that has become first.
        ItemEntry entry = FindByID(item);
        if (!entry) break;
        const int take = std::min(left, entry->Num);
        RemoveCommon(entry, take, true);
        left -= take;
    }
    // When the last unit goes the hands become empty; otherwise the server would go on loading
    // rounds for an item it no longer has.
    if (heldIndex_ == item->ItemIndex && CountItem(item) == 0) heldIndex_ = -1;
    return true;
}

void CharacterInventory::SetHeld(int itemIndex) {
    if (IsServerCopy()) return;  // there the owner announces what it holds
    heldIndex_ = itemIndex;
    if (heldIndex_ != heldAnnounced_ && IsRemoteOwner()) {
        // Noted before sending, so the matching check in Update does not send the same hold again.
        heldAnnounced_ = heldIndex_;
        Send(&CharacterInventory::CmdHoldItem, heldIndex_);
    }
}

bool CharacterInventory::RemoveItemByCollector(const ItemEntry& entry, int num) {
    Touch();
    if (!Catalogue() || !entry || num <= 0) return false;
    // An ItemEntry is a shared pointer and can outlive its place in the list, for example in a
    // menu. An entry that is no longer listed gives nothing.
    if (std::find(Items.begin(), Items.end(), entry) == Items.end()) return false;
    return RemoveCommon(entry, num, false);
}

bool CharacterInventory::RemoveItemByIndex(int index, int num) {
    Touch();
    if (!Catalogue() || num <= 0) return false;
    return RemoveCommon(GetItemCollectorByItemIndex(index), num, true);
}

bool CharacterInventory::RemoveItemByCollectorIndex(int position, int num) {
    Touch();
    if (!Catalogue() || num <= 0 || position < 0 || position >= static_cast<int>(Items.size())) return false;
    return RemoveCommon(Items[static_cast<size_t>(position)], num, false);
}

void CharacterInventory::RemoveAllItem() {
    Touch();
    if (Catalogue()) {
        const auto entries = Items;
        for (const auto& e : entries) {
            // Whoever still holds one of these entries then sees a count of 0, and
            // EquipItemByCollector refuses it.
            e->Num = 0;
            RemoveEquipItemByCollector(e);
        }
    }
    Items.clear();
}

// The count of the first matching entry. For items that do not stack CountItem gives the total.
int CharacterInventory::GetItemNum(const ItemData* item) const {
    ItemEntry e = FindByID(item);
    return e ? e->Num : 0;
}

int CharacterInventory::GetItemNumByIndex(int index) const {
    ItemEntry e = GetItemCollectorByItemIndex(index);
    return e ? e->Num : 0;
}

// One entry must hold num by itself: two entries of one unit each do not satisfy a request for 2.
bool CharacterInventory::CheckItem(const ItemData* item, int num) const {
    if (!item) return false;
    for (const auto& e : Items)
        if (e->Item && e->Item->ItemID == item->ItemID && e->Num >= num) return true;
    return false;
}

bool CharacterInventory::CheckItemByIndex(int index, int num) const {
    for (const auto& e : Items)
        if (e->ItemIndex == index && e->Num >= num) return true;
    return false;
}

// ============================================================================
// Dropping
// ============================================================================

void CharacterInventory::DropItem(ItemData* item, int num, int numtag) {
    Touch();
    DropEntry(FindByID(item), num, numtag);
}

void CharacterInventory::DropItemByCollector(const ItemEntry& entry, int num) {
    Touch();
    if (entry) DropEntry(entry, num, entry->NumTag);
}

void CharacterInventory::DropEntry(const ItemEntry& entry, int num, int numtag) {
    if (!entry || num <= 0) return;
    // Read before the removal, as the item is needed afterwards for the pickup or the command.
    ItemData* held = entry->Item.Get();
    // What the entry gives up: never more than it holds.
    const int dropped = std::min(num, entry->Num);
    // The number dropped is worked out first because the removal lowers the count: 5 held and 8
    // asked drops 5.
    if (!held || !RemoveItemByCollector(entry, num)) return;
    // Where the list is the server's, the pickup is made here; a remote owner asks the server,
    // which checks its copy.
    if (isServer()) {
        SpawnDrop(held, numtag, dropped, held->transform().rotation());
        return;
    }
    NoteCommandSent();
    // The server takes the tag from its own copy and the place from its own character; of the
    // values sent it uses the ID, the count and the rotation.
    Send(&CharacterInventory::CmdDropitem, held->ItemID, numtag, dropped, transform().position(),
         held->transform().rotation());
}

bool CharacterInventory::DropItemBySticker(const ItemSticker* slot) {
    if (!slot) return false;
    for (const auto& e : Items)
        if (e->Item && e->EquipIndex == slot->Index) {
            // The loop variable refers to an element of Items, which the drop may erase. The copy
            // keeps the entry alive, and the loop must end here because its iterators are no
            // longer valid.
            ItemEntry keep = e;
            DropItemByCollector(keep, keep->Num);
            return true;
        }
    return false;
}

// Makes room for another item of the same kind among those marked UniqueItem. It first drops one
// that lies unequipped in the inventory. If there is none, it drops a worn one, but only when the
// kind's slots are used up. Returns false when nothing was dropped.
bool CharacterInventory::DropItemBySameEquipType(ItemData* item) {
    if (!item || !item->Equipment()) return false;
    const EquipType kind = KindOf(item);
    int slots = 0;
    for (const auto& s : itemStickers)
        if (s && s->equipType == kind) ++slots;
    for (const auto& e : Items) {
        ItemData* held = e->Item.Get();
        if (held && held->UniqueItem && KindOf(held) == kind && e->EquipIndex == -1) {
            Log::Info("Drop from inventory " + held->ItemName);
            ItemEntry keep = e;
            DropItemByCollector(keep, keep->Num);
            return true;
        }
    }
    int count = 0;
    for (const auto& e : Items) {
        ItemData* held = e->Item.Get();
        if (!held || !held->UniqueItem || KindOf(held) != kind) continue;
        ++count;
        // With two slots and two worn items the count reaches 2 at the second, which is dropped.
        // With one worn item it stays at 1 and both stay where they are.
        if (count >= slots && e->EquipIndex != -1) {
            Log::Info("Drop from slot " + held->ItemName);
            ItemEntry keep = e;
            DropItemByCollector(keep, keep->Num);
            return true;
        }
    }
    return false;
}

// ============================================================================
// Equipping
// ============================================================================

void CharacterInventory::clearEquippedIndex(int slotIndex) {
    // Called before a slot is given to a new entry, so that no two entries name the same slot.
    for (const auto& e : Items)
        if (e->EquipIndex == slotIndex) e->EquipIndex = -1;
}

void CharacterInventory::EquipItemByCollector(const ItemEntry& entry) {
    if (entry && entry->ItemIndex != -1 && entry->Num >= 1) EquipItem(entry);
}

// Puts the entry in the first empty slot of its kind, or in the last one when all are taken. With
// two gun slots of which the first is full, the second is used; with both full, the second one's
// item is replaced. Without a slot of that kind nothing changes.
void CharacterInventory::EquipItem(const ItemEntry& entry) {
    ItemData* item = entry ? entry->Item.Get() : nullptr;
    ItemEquipment* equip = item ? item->Equipment() : nullptr;
    if (!equip) return;
    const EquipType kind = equip->itemType;
    ItemSticker* chosen = nullptr;
    ItemSticker* last = nullptr;
    for (const auto& ref : itemStickers) {
        ItemSticker* s = ref.Get();
        if (!s || s->equipType != kind) continue;
        if (!chosen && s->IsEmpty()) chosen = s;
        last = s;
    }
    if (!chosen) chosen = last;
    if (!chosen) return;
    Touch();
    // Clearing has to come before the new index is written, or it would reset this entry as well.
    clearEquippedIndex(chosen->Index);
    entry->EquipIndex = chosen->Index;
    // AttachSticker empties the slot first and sets its ItemIndex to -1, so the index and the
    // entry are written after it.
    AttachSticker(chosen, item);
    chosen->ItemIndex = entry->ItemIndex;
    chosen->itemCollector = entry;
    if (equip->AutoToggle) ToggleUseEquipped(entry);
}

// Uses the slot of the item's kind with the given tag and replaces what is there. Unlike the other
// form it looks for no empty slot and does not take the item into the hands.
bool CharacterInventory::EquipItem(const ItemEntry& entry, const std::string& tag) {
    ItemData* item = entry ? entry->Item.Get() : nullptr;
    if (!item || !item->Equipment()) return false;
    ItemSticker* slot = GetItemSticker(KindOf(item), tag);
    if (!slot) return false;
    Touch();
    clearEquippedIndex(slot->Index);
    entry->EquipIndex = slot->Index;
    AttachSticker(slot, item);
    slot->ItemIndex = entry->ItemIndex;
    slot->itemCollector = entry;
    return true;
}

bool CharacterInventory::EquipItemToStickerByCollector(const ItemEntry& entry, const std::string& tag) {
    if (!entry || entry->ItemIndex == -1 || entry->Num < 1) return false;
    return EquipItem(entry, tag);
}

bool CharacterInventory::EquipItemToStickerByCollector(const ItemEntry& entry, ItemSticker* slot) {
    ItemData* item = entry ? entry->Item.Get() : nullptr;
    if (!slot || !item || !item->Equipment() || entry->ItemIndex == -1 || entry->Num < 1) return false;
    // The caller names the slot, so the kind is checked here; a hat cannot land in a gun slot.
    if (slot->equipType != KindOf(item)) return false;
    Touch();
    clearEquippedIndex(slot->Index);
    entry->EquipIndex = slot->Index;
    AttachSticker(slot, item);
    slot->ItemIndex = entry->ItemIndex;
    slot->itemCollector = entry;
    return true;
}

void CharacterInventory::EquipItemByItemIndex(int index) {
    if (ItemEntry e = GetItemCollectorByItemIndex(index)) EquipItem(e);
}

void CharacterInventory::AutoEquiping(ItemData* item) {
    if (!item) return;
    const auto entries = Items;
    for (const auto& e : entries)
        if (ItemData* held = e->Item.Get(); held && held->ItemID == item->ItemID)
            if (ItemEquipment* equip = held->Equipment(); equip && equip->AutoEquip) EquipItem(e);
}

void CharacterInventory::UnEquipItem(const ItemEntry& entry) {
    if (entry) RemoveEquipItemByCollector(entry);
}

void CharacterInventory::RemoveEquipItemByCollector(const ItemEntry& entry) {
    ItemSticker* slot = GetStickerByItemCollector(entry);
    if (!slot) return;
    // The order counts. The hands are cleared by entry, and UnEquippedItem decides on the
    // first-person view by comparing the entry's EquipIndex with the slot. clearEquippedIndex sets
    // that index to -1, so it comes after both.
    RemovePrimaryEquip(entry);
    UnEquippedItem(slot);
    clearEquippedIndex(slot->Index);
    Touch();
}

ItemSticker* CharacterInventory::GetStickerByItemCollector(const ItemEntry& entry) const {
    // An entry that is not worn has EquipIndex -1 and gives nullptr.
    if (!entry || entry->EquipIndex < 0 || entry->EquipIndex >= static_cast<int>(itemStickers.size())) return nullptr;
    return itemStickers[static_cast<size_t>(entry->EquipIndex)].Get();
}

ItemSticker* CharacterInventory::GetItemSticker(EquipType kind, const std::string& tag) const {
    for (const auto& s : itemStickers)
        if (s && s->equipType == kind && s->Tag == tag) return s.Get();
    return nullptr;
}

// Exchanges what two slots hold. Each item moves only if its kind fits the slot it goes to, so
// either, both or none may move.
void CharacterInventory::SwapEquppedSticker(ItemSticker* target, ItemSticker* source) {
    if (!target || !source) return;
    ItemEntry a = GetItemCollectorByEquipIndex(target->Index);
    ItemEntry b = GetItemCollectorByEquipIndex(source->Index);
    const bool targetEmpty = !a;
    // Saved because the first move may overwrite it. With target 2 and source 3, the first entry
    // goes from 2 to 3 and the second still receives 2.
    const int t = a ? a->EquipIndex : target->Index;
    if (a && KindOf(a->Item.Get()) == source->equipType) {
        if (b) a->EquipIndex = b->EquipIndex;
        AttachSticker(source, a->Item.Get());
        source->ItemIndex = a->ItemIndex;
        source->itemCollector = a;
    }
    bool bMoved = false;
    if (b && KindOf(b->Item.Get()) == target->equipType) {
        b->EquipIndex = t;
        AttachSticker(target, b->Item.Get());
        target->itemCollector = b;
        target->ItemIndex = b->ItemIndex;
        bMoved = true;
    }
    // Nothing came back in exchange, so the source slot still shows the model of the item that has
    // left it.
    if (targetEmpty && bMoved) {
        RemoveSticker(source);
        source->itemCollector = nullptr;
    }
    // The moved items may include the one in the hands, so the view is removed and built again
    // from the entry in use.
    RemoveEquippedItem(FPSObject.Get());
    ToggleInUseEquipped();
}

// ============================================================================
// Hands and first-person view
// ============================================================================

GameObject* CharacterInventory::AttachCopy(ItemSticker* slot, const TemplateRef& ref) {
    // The copy is turned by the slot's own angles plus its offset and then hung under the slot, so
    // that it follows the body.
    const Quaternion rotation = Math::Euler(slot->transform().eulerAngles() + slot->RotationOffset);
    GameObject* copy = world().Instantiate(ref, slot->transform().position(), rotation);
    if (!copy) return nullptr;
    copy->transform().SetParent(&slot->transform(), true);
    return copy;
}

// Replaces the model in a slot. An item without a model template leaves the slot untouched, while
// a template that cannot be created leaves it empty. The caller records the ItemIndex and the
// entry afterwards.
void CharacterInventory::AttachSticker(ItemSticker* slot, ItemData* item) {
    if (!slot || !item || item->ItemEquip.empty()) return;
    RemoveSticker(slot);
    GameObject* copy = AttachCopy(slot, item->ItemEquip);
    if (!copy) return;
    ItemEquipment* equipment = copy->GetComponent<ItemEquipment>();
    // The catalogue copied the firearm's pose into its prototype; templates keep their own.
    if (ItemEquipment* proto = item->Equipment(); equipment && proto) equipment->UsingType = proto->UsingType;
    // EquipmentOnAction plays actions on TDEquipment, so only the model in the hands slot is
    // stored there.
    if (slot->equipType == EquipType::PrimaryUse) TDEquipment.Reset(equipment);
    world().SendMessage(slot->gameObject(), "OnAttached", copy);
    // Tells the character which pose goes with the item; a negative UsingType leaves the pose as
    // it is.
    if (equipment && equipment->UsingType >= 0 && character)
        world().SendMessage(character->gameObject(), "OnEquipChanged", equipment->UsingType);
    Touch();
}

void CharacterInventory::clearUsedEquipped() {
    for (const auto& e : Items) e->InUse = false;
}

// Hides the model on the body while the same entry is in the hands, so the item does not appear
// twice. The hands slot and the first-person anchor are left out, since they show the item in use.
// GenStickerTextData writes -1 for hidden slots, so other players see the same.
void CharacterInventory::UpdatePrimaryInUse() {
    for (const auto& ref : itemStickers) {
        ItemSticker* s = ref.Get();
        if (!s || s->equipType == EquipType::PrimaryUse || s->equipType == EquipType::FPSItemView || !s->itemCollector)
            continue;
        s->Visible(!s->itemCollector->InUse);
    }
}

void CharacterInventory::EquipPrimaryItem(const ItemEntry& entry) {
    ItemData* item = entry ? entry->Item.Get() : nullptr;
    if (item && item->Equipment()) {
        ItemSticker* hands = nullptr;
        for (const auto& s : itemStickers)
            if (s && s->equipType == EquipType::PrimaryUse) {
                hands = s.Get();
                break;
            }
        // Remembered for EquipPreviousPrimary, which takes this entry up again.
        if (item->SavePreviousUse) previousPrimaryItem = entry;
        Touch();
        // Clears the mark on the others first, so that one entry at most is in use after this.
        clearUsedEquipped();
        entry->InUse = true;
        if (hands) {
            AttachSticker(hands, item);
            hands->ItemIndex = entry->ItemIndex;
            hands->itemCollector = entry;
        }
    }
    UpdatePrimaryInUse();
}

void CharacterInventory::ToggleUseEquipped(const ItemEntry& entry) {
    ItemManager* items = Catalogue();
    if (!entry || !items) return;
    ItemData* item = items->GetItem(entry->ItemIndex);
    // The item comes from the catalogue by index. One without a first-person template cannot be
    // taken into the hands, and what is held stays.
    if (!item || item->ItemFPS.empty()) return;
    // The hands slot is filled first and then the first-person view, both from the same entry.
    EquipPrimaryItem(entry);
    AttachFPSItemViewAndCollector(item->ItemFPS, entry);
    Touch();
}

void CharacterInventory::ToggleInUseEquipped() {
    const auto entries = Items;
    for (const auto& e : entries)
        if (e->InUse) ToggleUseEquipped(e);
}

void CharacterInventory::EquipPreviousPrimary() {
    if (previousPrimaryItem) ToggleUseEquipped(previousPrimaryItem);
}

void CharacterInventory::AttachFPSItemViewAndCollector(const TemplateRef& fpsTemplate, const ItemEntry& entry) {
    Touch();
    ItemSticker* anchor = FPSObject.Get();
    if (fpsTemplate.empty() || !anchor) return;
    // The old view goes before the new one is made. If the template cannot be created the anchor
    // stays empty, and the default hand can fill it in LateUpdate.
    RemoveEquippedItem(anchor);
    GameObject* copy = AttachCopy(anchor, fpsTemplate);
    if (!copy) return;
    FPSItemEquipment* fps = copy->GetComponent<FPSItemEquipment>();
    FPSEquipment.Reset(fps);
    collectorAttachedTemp = entry;
    world().SendMessage(anchor->gameObject(), "OnAttached", copy);
    anchor->itemCollector = entry;
    // Announced after the copy exists, so a failed template does not change what the server
    // believes is held. An entry without an item counts as empty hands.
    SetHeld(entry && entry->Item ? entry->ItemIndex : -1);
    if (fps && entry) {
        if (ItemData* item = entry->Item.Get()) {
            fps->SetItemID(item->ItemID);
            fps->ItemIndex = item->ItemIndex;
        }
        SaveDataToItemCollector(fps, entry);
    }
}

void CharacterInventory::AttachFPSItemView(const TemplateRef& fpsTemplate) {
    Touch();
    ItemSticker* anchor = FPSObject.Get();
    if (fpsTemplate.empty() || !anchor) return;
    RemoveEquippedItem(anchor);
    GameObject* copy = AttachCopy(anchor, fpsTemplate);
    if (!copy) return;
    FPSEquipment.Reset(copy->GetComponent<FPSItemEquipment>());
    world().SendMessage(anchor->gameObject(), "OnAttached", copy);
    // This view belongs to no entry, so -1 is announced, which the server accepts as empty hands.
    SetHeld(-1);
}

void CharacterInventory::SaveDataToItemCollector(FPSItemEquipment* fps, const ItemEntry& entry) {
    // The cast gives null for a null view and for anything that is not a firearm; then nothing is
    // linked.
    if (auto* gun = dynamic_cast<FPSWeaponEquipment*>(fps)) gun->SetCollectorSlot(entry);
}

// Empties the slot itself. The entry that names the slot keeps its EquipIndex;
// RemoveEquipItemByCollector is the method that clears both sides.
void CharacterInventory::RemoveSticker(ItemSticker* slot) {
    Touch();
    if (!slot) return;
    slot->ItemIndex = -1;
    slot->DestroyAttached(true, false);
}

void CharacterInventory::RemoveEquippedItem(ItemSticker* slot) {
    Touch();
    if (slot) {
        slot->ItemIndex = -1;
        slot->DestroyAttached(true, false);
    }
    // The first-person view goes in any case, even when no slot was given.
    if (ItemSticker* anchor = FPSObject.Get()) anchor->DestroyAttached(false, true);
}

void CharacterInventory::UnEquippedItem(ItemSticker* slot) {
    Touch();
    if (!slot) return;
    // The view is removed only if it shows the entry worn in this slot, so unequipping some other
    // slot leaves the item in the hands alone.
    if (ItemSticker* anchor = FPSObject.Get())
        if (anchor->itemCollector && anchor->itemCollector->EquipIndex == slot->Index) anchor->DestroyAttached(false, true);
    slot->DestroyAttached(true, false);
    slot->ItemIndex = -1;
}

void CharacterInventory::RemovePrimaryEquip(const ItemEntry& entry) {
    for (const auto& s : itemStickers)
        if (s && s->equipType == EquipType::PrimaryUse && s->itemCollector == entry) {
            s->ItemIndex = -1;
            s->DestroyAttached(true, false);
        }
}

bool CharacterInventory::IsFreeHanded() const {
    ItemSticker* anchor = FPSObject.Get();
    // Without an anchor the answer is false, so a character with no first-person view does not try
    // the default hand each frame.
    return anchor && anchor->IsEmpty();
}

void CharacterInventory::MeleeMode() {
    if (DefaultHand.empty() || !FPSObject) return;
    Touch();
    AttachFPSItemView(DefaultHand);
}

void CharacterInventory::FreeHandsChecker() {
    if (IsFreeHanded()) MeleeMode();
}

void CharacterInventory::OnViewChanged() {
    // Builds the view anew for the entry in use. If none is in use, the anchor stays empty and
    // LateUpdate brings the default hand.
    RemoveEquippedItem(FPSObject.Get());
    ToggleInUseEquipped();
}

void CharacterInventory::EquipmentOnAction(Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed) {
    if (ItemEquipment* e = TDEquipment.Get()) e->Action(direction, num, spread, seed);
}

// Gives 0 both for the first entry and when the entry in view is no longer listed.
int CharacterInventory::GetCollectorFPSindex() const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == collectorAttachedTemp) return static_cast<int>(i);
    return 0;
}

// ============================================================================
// Arrangement and lookup
// ============================================================================

void CharacterInventory::SwarpShortcut(const ItemEntry& a, const ItemEntry& b) {
    if (a && b) std::swap(a->Shortcut, b->Shortcut);
    Touch();
}

void CharacterInventory::CopyShortcut(const ItemEntry& entry, const ItemEntry& source) {
    if (entry && source) entry->Shortcut = source->Shortcut;
}

// Gives the entry its shortcut and takes that number away from the other entries, so that a key
// leads to one entry.
void CharacterInventory::DeleteShortcut(const ItemEntry& entry, int shortcut) {
    if (!entry) return;
    for (const auto& e : Items)
        if (e != entry && e->Shortcut == shortcut) e->Shortcut = -1;
    entry->Shortcut = shortcut;
}

ItemEntry CharacterInventory::GetItemCollectorByShortCutIndex(int shortcut) const {
    if (!Catalogue()) return nullptr;
    for (const auto& e : Items)
        if (e->Shortcut == shortcut) return e;
    return nullptr;
}

ItemEntry CharacterInventory::GetItemCollectorByEquipIndex(int index) const {
    if (!Catalogue()) return nullptr;
    for (const auto& e : Items)
        if (e->EquipIndex == index) return e;
    return nullptr;
}

// Unlike the two lookups above, it works without the catalogue.
ItemEntry CharacterInventory::GetItemCollectorByItemIndex(int index) const {
    for (const auto& e : Items)
        if (e->ItemIndex == index) return e;
    return nullptr;
}

ItemEntry CharacterInventory::GetLatestItemCollector() const { return Items.empty() ? nullptr : Items.back(); }

// InUse and InventoryIndex are not copied: they stay with the entry that holds the place.
void CharacterInventory::CopyCollector(const ItemEntry& entry, const ItemEntry& source) {
    if (!entry || !source) return;
    entry->Active = source->Active;
    entry->ItemIndex = source->ItemIndex;
    entry->Item = source->Item;
    entry->Num = source->Num;
    entry->NumTag = source->NumTag;
    entry->Shortcut = source->Shortcut;
    entry->EquipIndex = source->EquipIndex;
}

void CharacterInventory::SwarpCollector(const ItemEntry& a, const ItemEntry& b) {
    if (a && b) {
        // Exchanges the contents and leaves both pointers where they are, so code that holds the
        // first entry sees the second one's item afterwards.
        auto temp = std::make_shared<ItemCollector>();
        CopyCollector(temp, a);
        CopyCollector(a, b);
        CopyCollector(b, temp);
    }
    Touch();
}

void CharacterInventory::PutCollector(const ItemEntry& entry, int position) {
    ItemManager* items = Catalogue();
    if (!entry || !items || position < 0 || position >= static_cast<int>(Items.size())) return;
    ItemData* item = items->CloneItemData(entry->Item.Get());
    if (!item) return;
    const ItemEntry& target = Items[static_cast<size_t>(position)];
    // The entry object stays and only its contents change. The shortcut is cleared because it was
    // chosen for the previous item.
    target->Item.Reset(item);
    target->ItemIndex = item->ItemIndex;
    target->Num = entry->Num;
    target->NumTag = entry->NumTag;
    target->Shortcut = -1;
    Touch();
}

// ============================================================================
// Surroundings and starter kit
// ============================================================================

std::vector<ItemEntry> CharacterInventory::GetAllItemAround(float radius) const {
    std::vector<ItemEntry> found;
    const Vector3 here = transform().position();
    for (GameObject* object : world().FindGameObjectsWithTag("Item")) {
        ItemData* pickup = object->GetComponent<ItemData>();
        if (!pickup || Math::Distance(object->transform().position(), here) > radius) continue;
        // These entries are made for display and are not part of Items; their item is the pickup
        // lying in the world.
        auto e = std::make_shared<ItemCollector>();
        e->Item.Reset(pickup);
        e->ItemIndex = pickup->ItemIndex;
        e->Num = pickup->GetQuantity();
        e->NumTag = pickup->GetNumTag();
        found.push_back(e);
    }
    return found;
}

void CharacterInventory::PickUpAllAround(float radius) {
    const Vector3 here = transform().position();
    GameObject* self = &gameObject();
    for (GameObject* object : world().FindGameObjectsWithTag("Item"))
        if (Math::Distance(object->transform().position(), here) <= radius) world().SendMessage(*object, "Pickup", self);
}

// Empties the list, adds the starter packages and takes up the first weapon if it is one that
// equips itself.
void CharacterInventory::SetupStarterItem() {
    RemoveAllItem();
    ItemManager* items = Catalogue();
    int added = 0;
    for (const auto& package : StarterItems) {
        ItemData* item = items && !package.item.empty() ? items->GetItemDataByTemplate(package.item.name) : nullptr;
        if (!item) continue;
        AddItemByItemData(item, package.Num, -1, added);
        // A package whose template is unknown is skipped without using up a number. Of three
        // packages with the second unknown, the others get shortcuts 0 and 1.
        ++added;
    }
    for (const auto& e : Items) {
        const EquipType kind = KindOf(e->Item.Get());
        if (kind != EquipType::PrimaryGun && kind != EquipType::SecondaryGun && kind != EquipType::MeleeWeapon) continue;
        ItemEquipment* equip = e->Item->Equipment();
        // The first weapon in the list decides. If it neither equips nor toggles by itself, the
        // hands stay as they are and later weapons are not tried.
        if (!equip->AutoEquip && !equip->AutoToggle) return;
        ItemEntry keep = e;
        EquipItemByCollector(keep);
        ToggleUseEquipped(keep);
        return;
    }
}

void CharacterInventory::ApplyStarterItem() {
    Touch();
    // Set before the items are added, so the character counts as ready by the time the equipment
    // is announced.
    IsReady = true;
    SetupStarterItem();
    AnnounceStickers(GenStickerTextData());
}

// ============================================================================
// Text forms
// ============================================================================

std::string CharacterInventory::GetItemDataText() const {
    std::vector<InventoryTextEntry> entries;
    for (const auto& e : Items)
        if (ItemData* item = e->Item.Get()) entries.push_back({item->ItemID, e->Num, e->NumTag, e->Shortcut});
    return InventoryText::Write(entries);
}

void CharacterInventory::SetItemsFromText(const std::string& text) {
    Touch();
    ItemManager* items = Catalogue();
    if (!items) return;
    std::vector<InventoryTextEntry> entries;
    // Read before the old list is emptied, so a text that cannot be read leaves the inventory as
    // it was.
    if (!InventoryText::Read(text, entries, 4)) return;
    RemoveAllItem();
    // An ID the catalogue does not know is skipped and the rest is still added.
    for (const auto& e : entries)
        if (ItemData* item = items->GetItemDataByID(e.ItemID)) AddItemByItemDataNoLimit(item, e.Num, e.NumTag, e.Shortcut);
}

void CharacterInventory::AddItemFromText(const std::string& text) {
    Touch();
    ItemManager* items = Catalogue();
    if (!items) return;
    std::vector<InventoryTextEntry> entries;
    if (!InventoryText::Read(text, entries, 1)) return;
    for (const auto& e : entries)
        if (ItemData* item = items->GetItemDataByID(e.ItemID)) AddItemByItemDataNoLimit(item, e.Num, e.NumTag, -1);
}

std::string CharacterInventory::GenStickerTextData() const {
    std::vector<int> values;
    for (const auto& ref : itemStickers) {
        ItemSticker* s = ref.Get();
        // One number per slot in slot order, with -1 for an empty, hidden or missing slot. The
        // reader matches numbers to slots by position, so both sides need the same slots in the
        // same order.
        values.push_back(s && !s->IsEmpty() && s->IsVisible ? s->ItemIndex : -1);
    }
    return InventoryText::WriteEquipment(values);
}

// Dresses the body as another player's announcement says. A known index puts that item in the slot
// and -1 empties it. A value that could not be read, or an index the catalogue does not know,
// leaves the slot as it is.
void CharacterInventory::onReceivedStickers(const std::string& text) {
    if (text.empty()) return;
    IsReady = true;
    std::vector<int> values;
    std::vector<bool> valid;
    if (!InventoryText::ReadEquipment(text, values, valid)) return;
    for (size_t i = 0; i < values.size(); ++i) {
        ItemManager* items = Catalogue();
        // Values beyond the last slot are ignored.
        if (!items || i >= itemStickers.size()) break;
        ItemSticker* slot = itemStickers[i].Get();
        if (!valid[i] || !slot) continue;
        const int v = values[i];
        if (ItemData* item = items->GetItem(v)) {
            if (slot->ItemIndex == v && !slot->IsEmpty()) continue;  // already shown
            AttachSticker(slot, item);
            slot->ItemIndex = v;
        } else if (v == -1) {
            RemoveSticker(slot);
        }
    }
}

void CharacterInventory::OnInventoryChanged(const std::string& text) {
    // The controlling side skips the text, because its own slots are where it came from.
    if (!ControlsList()) onReceivedStickers(text);
}

// The server applies the announcement itself, for a character it controls (a host's own, or
// one no connection owns yet); a client sends it only for the character it controls: one it
// does not own (yet) would be dropped by the server as a command from a stranger.
void CharacterInventory::AnnounceStickers(const std::string& text) {
    if (!ControlsList() || (!isServer() && !isClient())) return;
    if (isServer()) CmdUpdateOtherInventory(text);
    else Send(&CharacterInventory::CmdUpdateOtherInventory, text);
}

void CharacterInventory::UpdateInventoryToAll() {
    IsReady = true;
    AnnounceStickers(GenStickerTextData());
}

void CharacterInventory::UpdateStickerToServer(const std::string& text) {
    StickerTextData = text;
    AnnounceStickers(text);
    IsReady = true;
}

// Rebuilds an announcement so that it contains only what may be shown. The result has one value
// per slot and starts as all -1: missing values stay -1 and surplus ones are dropped. With three
// slots and the values 5 and 99, where 99 is unknown and 5 fits the first slot, the result is 5,
// -1, -1.
std::string CharacterInventory::SanitizeStickerText(const std::string& text) const {
    std::vector<int> values;
    std::vector<bool> valid;
    InventoryText::ReadEquipment(text, values, valid);
    ItemManager* items = Catalogue();
    std::vector<int> out(itemStickers.size(), -1);
    for (size_t i = 0; i < out.size() && i < values.size(); ++i) {
        ItemSticker* slot = itemStickers[i].Get();
        ItemData* item = valid[i] && items ? items->GetItem(values[i]) : nullptr;
        // The first-person slot is left out; others see the item through the hands slot.
        if (!slot || !item || !item->Equipment() || slot->equipType == EquipType::FPSItemView) continue;
        // Nobody else sees an item that the server's copy does not hold.
        if (IsServerCopy() && CountItem(item) < 1) continue;
        // The hands slot shows whatever is in use; every other slot only its own kind.
        if (slot->equipType == EquipType::PrimaryUse || KindOf(item) == slot->equipType) out[i] = values[i];
    }
    return InventoryText::WriteEquipment(out);
}

// ============================================================================
// Trade with an open container
// ============================================================================

// The units leave the owner's list here (at once on a remote owner, by the command where the
// list is the server's): the caller does not take them out itself.
void CharacterInventory::AddItemByCollectorSync(const ItemEntry& entry) {
    if (entry) AddItemByCollectorSync(entry, entry->Num, entry->Shortcut);
}

void CharacterInventory::AddItemByCollectorSync(const ItemEntry& entry, int num, int shortcut) {
    if (!entry || !entry->Item) return;
    // The command is sent before the local removal, which on a remote owner may erase the entry
    // from the list.
    NoteCommandSent();
    Send(&CharacterInventory::CmdAddItemSync, entry->Item->ItemID, num, entry->NumTag, shortcut);
    if (IsRemoteOwner()) RemoveItemByCollector(entry, num);
}

void CharacterInventory::RemoveItemByCollectorSync(const ItemEntry& entry, int num) {
    // The command names the container's entry by position. If the entry is not found, -1 goes out
    // and the server refuses it. Nothing is added here; the units arrive when the server hands
    // them over.
    int position = -1;
    if (CharacterInventory* peer = PeerTrade.Get())
        for (size_t i = 0; i < peer->Items.size(); ++i)
            if (peer->Items[i] == entry) position = static_cast<int>(i);
    NoteCommandSent();
    Send(&CharacterInventory::CmdRemoveItemSync, position, num);
}

void CharacterInventory::PutCollectorSync(const ItemEntry& entry, int invindex) {
    if (!entry || !entry->Item) return;
    const int num = entry->Num;
    NoteCommandSent();
    Send(&CharacterInventory::CmdPutCollector, entry->Item->ItemID, invindex, num, entry->NumTag);
    if (IsRemoteOwner()) RemoveItemByCollector(entry, num);
}

// Overwrites the entry at a position, on the container that CmdPutCollector has found. A position
// outside the list or an unknown ID changes nothing.
void CharacterInventory::putCollector(const std::string& itemid, int invid, int num, int numtag) {
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(itemid) : nullptr;
    if (!item || invid < 0 || invid >= static_cast<int>(Items.size())) return;
    const ItemEntry& target = Items[static_cast<size_t>(invid)];
    target->Item.Reset(item);
    target->ItemIndex = item->ItemIndex;
    target->Num = num;
    target->NumTag = numtag;
    target->Shortcut = -1;
    Touch();
}

// Checks that a container is open, the character is alive and the container is within kTradeReach.
// When one of these fails the link is cut. With a command name the command is refused as well;
// Update passes nullptr, so that a broken link is closed without a refusal.
bool CharacterInventory::TradeOpen(const char* command) {
    CharacterInventory* peer = PeerTrade.Get();
    CharacterSystem* c = character.Get();
    const char* problem = nullptr;
    // The order of the tests matters, since the later ones use the pointers the earlier ones have
    // checked.
    if (!peer) problem = "no container is open";
    else if (!c || !c->IsAlive || c->HP.Get() == 0) problem = "the character is not alive";
    else if (Math::Distance(peer->transform().position(), transform().position()) > kTradeReach)
        problem = "the container is out of reach";
    if (!problem) return true;
    if (peer) {
        Log::Info("Trade link of " + Who() + " cut: " + problem);
        PeerTrade.Reset();
    }
    if (command) RefuseCommand(command, problem);
    return false;
}

void CharacterInventory::CmdAddItemSync(std::string itemid, int num, int, int shortcut) {
    NoteCommandHandled();
    Log::Info("***Reciev Trad from " + InventoryText::ForLog(itemid));
    if (!TradeOpen("CmdAddItemSync")) return;
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(itemid) : nullptr;
    if (!item) return RefuseCommand("CmdAddItemSync", "unknown item \"" + InventoryText::ForLog(itemid) + "\"");
    // One unit for an item that does not stack, because adding creates a single unit whatever the
    // count. A request for 3 would otherwise take three and add one.
    const int cap = item->Stack ? kMaxUnitsPerCommand : 1;
    if (num < 1 || num > cap) {
        RefuseCommand("CmdAddItemSync", "count " + std::to_string(num) + " outside 1-" +
                     std::to_string(cap));
        return;
    }
    // The container is asked before anything is taken, so that units do not leave the owner
    // without a place to go.
    if (!PeerTrade->AddItemTest(item, num)) {
        RefuseCommand("CmdAddItemSync", "the container is full");
        return;
    }
    // The tag the server knows (a firearm's counted rounds), whatever the client says.
    const int tag = DropTag(item);
    // This is the last step that can fail. Once it returns true the units are out of the owner's
    // copy and go to the container.
    if (!TakeForCommand("CmdAddItemSync", item, num)) return;
    PeerTrade->AddItemByItemData(item, num, tag, shortcut);
}

void CharacterInventory::CmdRemoveItemSync(int index, int num) {
    NoteCommandHandled();
    CharacterInventory* peer = PeerTrade.Get();
    Log::Info("Remove " + (peer ? peer->gameObject().name() : std::string()) + " index " + std::to_string(index));
    if (!TradeOpen("CmdRemoveItemSync")) return;
    // TradeOpen returned true, so peer is not null here.
    if (index < 0 || index >= static_cast<int>(peer->Items.size())) {
        RefuseCommand("CmdRemoveItemSync", "no entry " + std::to_string(index));
        return;
    }
    ItemEntry entry = peer->Items[static_cast<size_t>(index)];
    ItemData* item = entry->Item.Get();
    if (!item || num < 1) return RefuseCommand("CmdRemoveItemSync", "count " + std::to_string(num));
    // Count and tag are read before the removal, which may erase the entry. With 4 in the
    // container and 10 asked, 4 are taken.
    const int taken = std::min(num, entry->Num);
    const int numtag = entry->NumTag;
    // Checked before the container gives anything up, so a full inventory leaves the units where
    // they are.
    if (!AddItemTest(item, taken)) return RefuseCommand("CmdRemoveItemSync", "the inventory is full");
    if (!peer->RemoveItemByCollectorIndex(index, taken)) return;
    // The units reach the owner the way picked-up items do; the client adds only then.
    if (CharacterSystem* c = character.Get()) c->PickupItemCallback(item->ItemID, numtag, taken);
}

void CharacterInventory::CmdDropitem(std::string itemid, int, int num, Vector3, Quaternion rotation) {
    NoteCommandHandled();
    // A drop over the rate limit is refused, and the refusal has the owner's list sent again,
    // which returns the unit it already took out.
    if (!dropLimit_.Allow(world().time())) {
        RefuseCommand("CmdDropitem", "drops sent too often");
        return;
    }
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(itemid) : nullptr;
    if (!item) {
        RefuseCommand("CmdDropitem", "unknown item \"" + InventoryText::ForLog(itemid) + "\"");
        return;
    }
    const int cap = item->Stack ? kMaxUnitsPerCommand : 1;
    if (num < 1 || num > cap) {
        RefuseCommand("CmdDropitem", "count " + std::to_string(num) + " outside 1-" +
                     std::to_string(cap));
        return;
    }
    // The tag is read before the units leave: a firearm keeps the rounds the server counted.
    const int tag = DropTag(item);
    if (!TakeForCommand("CmdDropitem", item, num)) return;
    // The pickup is made after the units have left the copy, so a drop that the copy cannot cover
    // creates nothing.
    SpawnDrop(item, tag, num, rotation);
}

int CharacterInventory::DropTag(ItemData* item) const {
    ItemEntry entry = FindByID(item);
    // Without an entry there is no tag, written as -1.
    if (!entry) return -1;
    // A firearm that never fired here keeps "no tag" (its template's own load).
    if (const FPSWeaponEquipment* gun = FirearmOf(item); gun && entry->NumTag >= 0) return RoundsIn(*entry, *gun);
    return entry->NumTag;
}

// Looks at the first-person prototype in the catalogue, so it works on the server without an item
// in anyone's hands. Anything that is not a firearm gives nullptr.
const FPSWeaponEquipment* CharacterInventory::FirearmOf(const ItemData* item) {
    return item ? dynamic_cast<const FPSWeaponEquipment*>(item->FPSPrototype.Get()) : nullptr;
}

// A negative tag means the firearm was never counted and has its template's load. With Ammo 30 and
// AmmoMax 30, a tag of -1 gives 30, 7 gives 7 and 45 gives 30. The upper bound is kept at 0 or
// more because std::clamp needs its bounds in order.
int CharacterInventory::RoundsIn(const ItemCollector& entry, const FPSWeaponEquipment& gun) {
    const int most = std::max(gun.AmmoMax, 0);
    return std::clamp(entry.NumTag < 0 ? gun.Ammo : entry.NumTag, 0, most);
}

int CharacterInventory::LoadedRounds(int itemIndex) const {
    ItemEntry entry = GetItemCollectorByItemIndex(itemIndex);
    const FPSWeaponEquipment* gun = entry ? FirearmOf(entry->Item.Get()) : nullptr;
    return gun ? RoundsIn(*entry, *gun) : 0;
}

// Asks for one round from a firearm in the server's copy and returns whether the shot may happen.
// An item that is not held or is no firearm gives false; one with InfinityAmmo gives true and is
// not counted down.
bool CharacterInventory::TakeRound(int itemIndex) {
    if (!IsServerCopy()) return true;  // a list held here counts its own rounds
    ItemEntry entry = GetItemCollectorByItemIndex(itemIndex);
    const FPSWeaponEquipment* gun = entry ? FirearmOf(entry->Item.Get()) : nullptr;
    if (!gun) return false;
    if (gun->InfinityAmmo) return true;
    const int rounds = RoundsIn(*entry, *gun);
    if (rounds < 1) {
        // The owner's magazine shows what the server counts; an empty one starts its reload.
        SendTo(connectionToClient(), &CharacterInventory::TargetLoadedRounds, itemIndex, 0);
        return false;
    }
    // Kept in the entry's tag without a change of the list: every shot need not resend it.
    entry->NumTag = rounds - 1;
    return true;
}

// Puts spent ammunition into the firearm that the server believes is in the hands. It does nothing
// if that item is no firearm, never runs out, or uses other ammunition.
void CharacterInventory::LoadRounds(ItemData* ammo, int spent) {
    ItemEntry entry = GetItemCollectorByItemIndex(heldIndex_);
    const FPSWeaponEquipment* gun = entry ? FirearmOf(entry->Item.Get()) : nullptr;
    if (!gun || gun->InfinityAmmo || !ammo || spent < 1) return;
    ItemData* uses = gun->AmmoItem();
    if (!uses || uses->ItemID != ammo->ItemID) return;
    // One reload step loads at most a clip, and the magazine holds at most AmmoMax.
    const int rounds = RoundsIn(*entry, *gun);
    // With 5 rounds, 30 spent, a clip of 20 and AmmoMax 40 the result is 5 + 20 = 25; with AmmoMax
    // 22 it would be 22.
    entry->NumTag = std::min(rounds + std::min(spent, std::max(gun->ClipSize, 0)), std::max(gun->AmmoMax, 0));
}

void CharacterInventory::TargetLoadedRounds(int itemIndex, int rounds) {
    if (isServer()) return;
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(FPSEquipment.Get());
    // The owner may have changed weapons while the message was on its way, so the view must still
    // show the firearm it is about.
    if (!gun || gun->ItemIndex != itemIndex || rounds < 0) return;
    gun->Ammo = std::min(rounds, std::max(gun->AmmoMax, 0));
}

void CharacterInventory::SpawnDrop(ItemData* item, int numtag, int num, Quaternion rotation) {
    ItemManager* items = Catalogue();
    if (!items || !item || num < 1) return;
    // The rotation comes from the client. It is scaled to length 1, as a rotation needs: (2, 0, 0,
    // 0) becomes (1, 0, 0, 0). A length near zero, infinite or not a number gives no rotation at
    // all.
    const float length = std::sqrt(rotation.w * rotation.w + rotation.x * rotation.x + rotation.y * rotation.y +
                                   rotation.z * rotation.z);
    Quaternion q = length > 1e-6f && std::isfinite(length)
                       ? Quaternion(rotation.w / length, rotation.x / length, rotation.y / length, rotation.z / length)
                       : Quaternion(1, 0, 0, 0);
    // The client's position is not trusted: the pickup lands where the server sees the character.
    const Vector3 position = transform().position();
    // ItemIndex is used as a position in ItemsList without a check, so the item has to come from
    // the catalogue.
    const std::string& templateName = items->ItemsList[static_cast<size_t>(item->ItemIndex)].name;
    GameObject* drop = world().Instantiate(templateName, position, q);
    ItemData* pickup = drop ? drop->GetComponent<ItemData>() : nullptr;
    if (!pickup) return;
    // ID, index, tag and count are set before the pickup is handed to the network.
    pickup->ItemID = item->ItemID;
    pickup->ItemIndex = item->ItemIndex;
    pickup->SetupDrop(numtag, num);
    if (NetworkManager* manager = NetworkManager::singleton(); manager && manager->isServerActive()) manager->Spawn(drop);
}

void CharacterInventory::CmdPutCollector(std::string itemid, int invid, int num, int) {
    NoteCommandHandled();
    if (!TradeOpen("CmdPutCollector")) return;
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(itemid) : nullptr;
    // The item may still be null here; the next test refuses that case before the cap means
    // anything.
    const int cap = item && item->Stack ? kMaxUnitsPerCommand : 1;
    if (!item || invid < 0 || invid >= static_cast<int>(PeerTrade->Items.size()) || num < 1 || num > cap) {
        RefuseCommand("CmdPutCollector", "entry " + std::to_string(invid) + ", count " +
                     std::to_string(num));
        return;
    }
    // Read before the units are taken, as the entry may be gone afterwards.
    const int tag = DropTag(item);
    if (!TakeForCommand("CmdPutCollector", item, num)) return;
    PeerTrade->putCollector(itemid, invid, num, tag);
}

void CharacterInventory::CmdUpdateOtherInventory(std::string text) {
    // The size is checked before the text is parsed, so an oversized one costs no work.
    if (text.size() > InventoryText::kMaxTextBytes) {
        RefuseCommand("CmdUpdateOtherInventory", std::to_string(text.size()) + " bytes");
        return;
    }
    const std::string clean = SanitizeStickerText(text);
    // Written only when it differs, so repeating an announcement does not change the shared value.
    if (clean != StickerTextData.Get()) StickerTextData = clean;
}

void CharacterInventory::CmdSpendItem(std::string itemid, int num) {
    NoteCommandHandled();
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(itemid) : nullptr;
    if (!item) {
        RefuseCommand("CmdSpendItem", "unknown item \"" + InventoryText::ForLog(itemid) + "\"");
        return;
    }
    if (num < 1 || num > kMaxUnitsPerCommand) {
        RefuseCommand("CmdSpendItem", "count " + std::to_string(num) + " outside 1-" + std::to_string(kMaxUnitsPerCommand));
        return;
    }
    // Spending more than the copy holds empties it, as the owner's own removal does.
    const int spent = std::min(num, std::max(CountItem(item), 1));
    // The number is cut to what the copy holds but is at least 1. With 3 held and 5 asked, 3 are
    // taken. With none held, 1 is asked for and TakeForCommand refuses it.
    if (!TakeForCommand("CmdSpendItem", item, spent)) return;
    // Ammunition spent with a firearm in the hands is what its reload loads.
    LoadRounds(item, spent);
}

void CharacterInventory::CmdHoldItem(int itemIndex) {
    if (!HoldAllowed(itemIndex)) {
        RefuseCommand("CmdHoldItem", "item index " + std::to_string(itemIndex) + " is not in the inventory");
        return;
    }
    // Fast switching is not refused but coalesced: the latest hold takes effect once the rate
    // allows (Update), so the server's hands always end up as the owner's.
    if (!holdLimit_.Allow(world().time())) {
        holdPending_ = true;
        pendingHold_ = itemIndex;
        return;
    }
    // A hold accepted at once replaces one that is still waiting; otherwise Update would later
    // bring the older one back.
    holdPending_ = false;
    ApplyHold(itemIndex);
}

// Index -1 stands for empty hands and is accepted. Any other index must be an item that can be
// held and that this list contains.
bool CharacterInventory::HoldAllowed(int itemIndex) const {
    if (itemIndex == -1) return true;
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItem(itemIndex) : nullptr;
    return item && !item->ItemFPS.empty() && CountItem(item) >= 1;
}

void CharacterInventory::ApplyHold(int itemIndex) {
    if (!HoldAllowed(itemIndex)) itemIndex = -1;  // it left the inventory while the hold waited
    heldIndex_ = itemIndex;
    // A use ends when the consumable leaves the hands, unless the owner's own timer ran out a
    // little before the server's (the owner started first).
    if (use_.item && use_.item->ItemIndex != itemIndex && world().time() < use_.endsAt - kUseEndLead)
        EndUse("the item left the hands");
}

void CharacterInventory::EndUse(const std::string& why) {
    Log::Info("Use of " + (use_.item ? use_.item->ItemName : std::string("?")) + " by " + Who() + " ended: " + why);
    // Cleared after the log line, which still needs the item's name.
    use_ = Use{};
    // The owner may already have taken its unit out ahead: the copy brings it back, and an
    // owner still using the item stops.
    ResyncOwner();
    if (IsServerCopy()) SendTo(connectionToClient(), &CharacterInventory::TargetUseEnded);
}

void CharacterInventory::TargetUseEnded() {
    if (isServer()) return;
    // If the owner already holds something else the cast gives null and there is nothing to stop.
    if (auto* use = dynamic_cast<FPSItemUsing*>(FPSEquipment.Get())) use->EndedByServer();
}

void CharacterInventory::TargetSyncItems(std::string itemdata, int handled, int held) {
    if (isServer()) return;
    // The server's hands differ from these: announce them again (a copy made before the
    // server saw the latest hold only repeats it).
    if (held != heldIndex_) heldAnnounced_ = held;
    // A copy made before the server handled this owner's latest request would undo what the
    // owner took out ahead; the server sends a newer one after each request.
    if (static_cast<std::int32_t>(static_cast<std::uint32_t>(handled) - changesSent_) < 0) return;
    // Reached when the server has handled all requests sent so far: 5 handled of 5 sent gives 0
    // and is followed, while 4 of 5 gives -1 and was dropped above.
    FollowServerItems(itemdata);
}

// Each request counted here needs a command that calls NoteCommandHandled on the server. If the
// two got out of step, the owner would go on ignoring newer lists or accept older ones. Holds,
// equipment texts and cancelled uses change no list and are not counted.
void CharacterInventory::NoteCommandSent() {
    if (IsRemoteOwner()) ++changesSent_;
}

// Called first in a command, so a refused request is counted too and the owner gets a list that
// includes the outcome.
void CharacterInventory::NoteCommandHandled() {
    if (!IsServerCopy()) return;
    ++changesHandled_;
    ResyncOwner();
}

// Merges the server's list into the owner's instead of rebuilding it. Entries found on both sides
// keep their shortcut, slot and model, and only their count is corrected. New ones are appended
// without being equipped, and missing ones are removed.
void CharacterInventory::FollowServerItems(const std::string& text) {
    ItemManager* items = Catalogue();
    std::vector<InventoryTextEntry> entries;
    if (!items || !InventoryText::Read(text, entries, 4)) return;
    // Each local entry may be matched once. If the server lists the same gun twice and the owner
    // has it once, the first pairs up and the second is added.
    std::vector<bool> matched(Items.size(), false);
    std::vector<ItemEntry> added;
    bool changed = false;
    for (const auto& e : entries) {
        ItemData* item = items->GetItemDataByID(e.ItemID);
        if (!item || e.Num < 1) continue;
        const int num = item->Stack ? e.Num : 1;
        bool found = false;
        for (size_t i = 0; i < Items.size() && !found; ++i) {
            ItemData* held = Items[i]->Item.Get();
            if (matched[i] || !held || held->ItemID != item->ItemID) continue;
            matched[i] = found = true;
            // Only the count is taken over. The tag of an existing entry stays, as the owner
            // counts its own rounds.
            if (Items[i]->Num != num) {
                Items[i]->Num = num;
                changed = true;
            }
        }
        if (found) continue;
        auto entry = std::make_shared<ItemCollector>();
        entry->Item.Reset(item);
        entry->ItemIndex = item->ItemIndex;
        entry->Num = num;
        entry->NumTag = e.NumTag;
        added.push_back(entry);
    }
    // Entries the server's copy no longer has leave the owner's list too, with their models.
    std::vector<ItemEntry> kept;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (matched[i]) {
            kept.push_back(Items[i]);
            continue;
        }
        changed = true;
        Items[i]->Num = 0;
        // Items still holds the old entries at this point, so the unequipping can reach this one
        // through the list; the new list takes over after the loop.
        RemoveEquipItemByCollector(Items[i]);
        // Otherwise EquipPreviousPrimary could put an item back in the hands that is no longer
        // owned.
        if (previousPrimaryItem == Items[i]) previousPrimaryItem.reset();
    }
    for (auto& entry : added) {
        entry->InventoryIndex = static_cast<int>(kept.size());
        kept.push_back(std::move(entry));
        changed = true;
    }
    Items = std::move(kept);
    // Reported only for a real difference, so a list that matches does not set off another
    // equipment announcement.
    if (changed) Touch();
}

// Enters a pickup in the server's copy, while the owner adds the same units to its own list in
// ReceiveItem. Elsewhere it does nothing, because a list controlled here would otherwise get the
// units twice.
void CharacterInventory::GrantToServerCopy(const std::string& itemid, int numtag, int num) {
    if (!IsServerCopy()) return;
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(itemid) : nullptr;
    if (!item || !AddItemTest(item, num)) return;  // lost on the owner too: it does not fit there either
    // Nothing is equipped here: what a remote player wears comes from its own announcement.
    AddCommon(item, num, numtag, -1, true, EquipWhen::Never, -1);
}

void CharacterInventory::GrantTextToServerCopy(const std::string& itemdata) {
    if (IsServerCopy() && !itemdata.empty()) AddItemFromText(itemdata);
}

// ============================================================================
// Using consumables
// ============================================================================

void CharacterInventory::UseItem(ItemData* item) {
    if (!item) return;
    // On the server or without a network the command runs directly; a client counts the request
    // and sends it.
    if (isServer() || !isClient()) {
        CmdUseItem(item->ItemID);
        return;
    }
    NoteCommandSent();
    Send(&CharacterInventory::CmdUseItem, item->ItemID);
}

void CharacterInventory::CancelUse() {
    if (isServer() || !isClient()) CmdCancelUse();
    else Send(&CharacterInventory::CmdCancelUse);
}

// Starts the use of a consumable after checking the character, the item, the timing, the hands,
// the stock and, if needed, a car nearby. It records where and until when the use runs. The unit
// is taken and the effect made later, in CompleteUse.
void CharacterInventory::CmdUseItem(std::string itemid) {
    NoteCommandHandled();
    // A use refused at its start ends on the owner too, before it takes a unit out ahead.
    struct EndOwnerUseUnlessStarted {
        CharacterInventory& self;
        bool started = false;
        ~EndOwnerUseUnlessStarted() {
            // Runs on every way out. Since started is set only after the last check, each refusal
            // above it reaches the owner, and a new check needs no message of its own.
            if (!started && self.IsServerCopy()) self.SendTo(self.connectionToClient(), &CharacterInventory::TargetUseEnded);
        }
    } guard{*this};
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(itemid) : nullptr;
    auto* use = item ? dynamic_cast<FPSItemUsing*>(item->FPSPrototype.Get()) : nullptr;
    CharacterSystem* c = character.Get();
    ItemData* used = use ? use->UsedItem() : nullptr;
    if (!c || !c->IsAlive || c->HP.Get() == 0) return RefuseCommand("CmdUseItem", "the character is not alive");
    if (!use || use->Item.empty() || !used || use->InfinityAmmo)
        return RefuseCommand("CmdUseItem", "\"" + InventoryText::ForLog(itemid) + "\" is not a consumable");
    if (use_.item) return RefuseCommand("CmdUseItem", "a use is already under way");
    if (world().time() < useReadyAt_) return RefuseCommand("CmdUseItem", "used again too soon");
    if (heldIndex_ != item->ItemIndex) return RefuseCommand("CmdUseItem", "the item is not in the hands");
    // The item that is spent is the one UsedItem names, which need not be the one in the hands.
    // The hold is checked with item and the stock with used.
    if (CountItem(used) < 1) return RefuseCommand("CmdUseItem", "the inventory holds no " + InventoryText::ForLog(used->ItemName));
    // For a client's character the position is the synchronised one; for one controlled here it is
    // the object's own.
    const Vector3 at = IsServerCopy() ? c->positionSync.Get() : c->transform().position();
    if (use->NearCar > 0.0f && !FPSItemUsing::CarWithin(world(), at, use->NearCar + FPSItemUsing::kNearCarSlack))
        return RefuseCommand("CmdUseItem", "no car near enough for " + InventoryText::ForLog(item->ItemName));
    const std::uint8_t state = c->MovementIndex.Get();
    // The movement state serves as a position in the preset table. A state outside the table falls
    // back to the current speed.
    const float walk = state < c->MovementPreset.size() ? c->MovementPreset[state].MoveSpeed : c->CurrentMoveSpeed;
    guard.started = true;
    use_.item.Reset(item);
    // However short the use, one starts at most once per the item's FireRate.
    useReadyAt_ = world().time() + std::max(use->FireRate, 0.0f) - kUseEndLead;
    use_.endsAt = world().time() + std::max(use->UseTime, 0.0f);
    use_.from = IsServerCopy() ? c->positionSync.Get() : c->transform().position();
    // The speed the character may keep while using the item: a walk of 4 with UseMoveMult 0.5
    // gives 2. CompleteUse turns it into a distance.
    use_.allowedSpeed = std::max(walk, 0.0f) * std::clamp(use->UseMoveMult, 0.0f, 1.0f);
    // A use without duration finishes in this call and does not wait for the next update.
    if (use->UseTime <= 0.0f) CompleteUse();
}

void CharacterInventory::CmdCancelUse() {
    if (!use_.item) return;
    // The owner ended it itself and took nothing out.
    Log::Info("Use of " + use_.item->ItemName + " by " + Who() + " cancelled");
    use_ = Use{};
}

void CharacterInventory::UpdateUse() {
    if (!use_.item) return;
    CharacterSystem* c = character.Get();
    // Checked before the end time, so a character that dies in the frame in which the use would
    // finish gets no effect and spends nothing.
    if (!c || !c->IsAlive || c->HP.Get() == 0) return EndUse("the character died");
    if (world().time() >= use_.endsAt) CompleteUse();
}

void CharacterInventory::CompleteUse() {
    // Copied and cleared first, so that whichever way this method ends no use is left under way
    // and the next one can start.
    const Use done = use_;
    use_ = Use{};
    ItemData* item = done.item.Get();
    auto* use = item ? dynamic_cast<FPSItemUsing*>(item->FPSPrototype.Get()) : nullptr;
    CharacterSystem* c = character.Get();
    if (!use || !c) return;
    const Vector3 now = IsServerCopy() ? c->positionSync.Get() : c->transform().position();
    const float moved = Math::Distance(done.from, now);
    // With an allowed speed of 2 and a UseTime of 3 the base is 6 metres; the tolerance multiplies
    // it and the slack is added. The distance is measured in a straight line from start to end.
    const float allowed = done.allowedSpeed * kUseMoveTolerance * std::max(use->UseTime, 0.0f) + kUseMoveSlack;
    if (moved > allowed) {
        Log::Warning("Use of " + item->ItemName + " by " + Who() + " interrupted: moved " + std::to_string(moved) +
                     " m while using it");
        // The owner's own timer ran out first and took its unit out ahead: it comes back (and
        // an owner still using it stops).
        ResyncOwner();
        if (IsServerCopy()) SendTo(connectionToClient(), &CharacterInventory::TargetUseEnded);
        return;
    }
    // An item that works only beside a car is not spent after walking away from it.
    if (use->NearCar > 0.0f && !FPSItemUsing::CarWithin(world(), now, use->NearCar + FPSItemUsing::kNearCarSlack)) {
        Log::Warning("Use of " + item->ItemName + " by " + Who() + " interrupted: no car near enough at its end");
        ResyncOwner();
        if (IsServerCopy()) SendTo(connectionToClient(), &CharacterInventory::TargetUseEnded);
        return;
    }
    // The unit is taken before the effect is created, so a list that no longer holds the item
    // gives no effect.
    if (!TakeForCommand("CmdUseItem", use->UsedItem(), 1)) return;
    // The effect (healing, food, water) is made on the server's character, where the values live.
    world().Instantiate(use->Item, c->transform().position(), c->transform().rotation(), &c->transform());
}

// ============================================================================
// Named messages from the character core
// ============================================================================

void CharacterInventory::ReceiveItem(const ReceivedItem& received) {
    ItemManager* items = Catalogue();
    ItemData* item = items ? items->GetItemDataByID(received.ItemID) : nullptr;
    if (!item) return;
    // Tested before anything is dropped to make room, so an item that does not fit leaves the
    // equipment alone.
    if (!AddItemTest(item, received.Num)) return;
    if (ItemSticker* target = stickerTarget.Get()) {
        // The chosen slot is emptied first. If nothing was worn there, a unique item of the same
        // kind makes way instead.
        if (!DropItemBySticker(target)) DropItemBySameEquipType(item);
        if (ItemEntry entry = AddItemByItemData(item, received.Num, received.NumTag, target->Index)) {
            EquipItemToStickerByCollector(entry, target);
            // Attaching may have changed what is in use, so the first-person view is built again
            // from the entry in use.
            RemoveEquippedItem(FPSObject.Get());
            ToggleInUseEquipped();
        }
    } else {
        DropItemBySameEquipType(item);
        AddItemByItemData(item, received.Num, received.NumTag, -1);
    }
    // The target slot holds for one item; the next pickup is placed by the usual rules.
    stickerTarget.Reset();
    if (item->SoundPickup) AudioSource::PlayClipAtPoint(item->SoundPickup, transform().position(), 1.0f);
}

void CharacterInventory::OnEquipmentAction(const EquipmentAction& action) {
    EquipmentOnAction(action.Direction, action.Num, action.Spread, action.Seed);
}

void CharacterInventory::ReloadHeldItem(const ReloadRequest& request) {
    // The answer goes back in the request itself; with nothing in the hands it keeps the value the
    // sender gave it.
    if (FPSItemEquipment* held = FPSEquipment.Get()) request.Reloaded = held->Reload();
}

// The message EquipmentOnAction leads to OnEquipmentAction, which unpacks the action and passes
// its parts to the method that bears the message's name.
KORVO_COMPONENT(CharacterInventory, Base<NetworkBehaviour>(), Field("DefaultHand", &CharacterInventory::DefaultHand),
                Field("StarterItems", &CharacterInventory::StarterItems), Field("Limited", &CharacterInventory::Limited),
                Field("LimitedSlot", &CharacterInventory::LimitedSlot),
                Field("EquipStarter", &CharacterInventory::EquipStarter),
                Message("ReceiveItem", &CharacterInventory::ReceiveItem),
                Message("AddItemFromText", &CharacterInventory::AddItemFromText),
                Message("EquipmentOnAction", &CharacterInventory::OnEquipmentAction),
                Message("ReloadHeldItem", &CharacterInventory::ReloadHeldItem),
                Message("OnViewChanged", &CharacterInventory::OnViewChanged))

KORVO_NETWORK(CharacterInventory, NetCommand(&CharacterInventory::CmdAddItemSync, "CmdAddItemSync", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdRemoveItemSync, "CmdRemoveItemSync", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdDropitem, "CmdDropitem", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdPutCollector, "CmdPutCollector", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdUpdateOtherInventory, "CmdUpdateOtherInventory", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdSpendItem, "CmdSpendItem", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdHoldItem, "CmdHoldItem", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdUseItem, "CmdUseItem", Accept::FromOwner),
              NetCommand(&CharacterInventory::CmdCancelUse, "CmdCancelUse", Accept::FromOwner),
              NetTarget(&CharacterInventory::TargetSyncItems, "TargetSyncItems"),
              NetTarget(&CharacterInventory::TargetLoadedRounds, "TargetLoadedRounds"),
              NetTarget(&CharacterInventory::TargetUseEnded, "TargetUseEnded"))
