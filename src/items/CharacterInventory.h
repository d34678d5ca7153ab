#pragma once
// A character's (or a storage container's) inventory: the ordered entries, the equip slots
// on the body, the item in the hands and its first-person view, and the two text forms.
//
// The entry list lives on the machine that controls the character (the owning client for a
// player, the server otherwise); other machines see only the equipment text. Every change
// raises the change counter UpdateCount, which observers compare once per frame.
//
// The server's copy. For a player whose list lives on its own (remote) machine, the server's
// instance of this component keeps a copy of the list in its own Items. Only the server
// fills it: picked-up items, backpacks, units taken out of a container and the starter kit
// (a saved record the owner wrote itself grants nothing here; only a record from a store
// the server keeps itself could). Every command that drops, uses, spends, throws,
// holds, places or trades an item is checked against that copy and applied there first;
// what the copy does not hold is refused (logged) and changes nothing anywhere. Whenever the
// copy changes, the owner receives it as inventory text (TargetSyncItems) and its own list
// follows: counts and entries are taken from the server's, while the owner keeps its own
// arrangement (order, shortcuts, equip slots, the item in the hands, loaded rounds).
// The owner takes out at once what it asks the server to take out (RemoveAhead), so the
// interface does not wait for the answer; RemoveItem on the owner also spends the units on
// the server's copy (CmdSpendItem), which is how reloading spends ammunition. The owner
// follows only a copy the server made after handling all the owner's requests, and every
// refused request sends the copy again, so what was taken out ahead comes back. What the
// owner adds to its own list by itself (a record from its own device, or one it stored on
// the server) is shown until the next copy arrives but counts for nothing on the server. A list that lives on the server (a host's own character,
// opponents, containers) is its own copy.
//
// Other checks on the server: commands name items by identifier and entries by position;
// anything out of range or of the wrong kind changes nothing and is logged. Trade commands
// need an open container (PeerTrade) within kTradeReach of a live character; the link is
// cut at distance or death. Drops are rate-limited and made at the character's position as
// the server sees it.
//
// Magazines. The server's copy counts the rounds loaded in each firearm in its entry's tag
// (a pickup's tag, or the template's load for "no tag"): every accepted shot takes one
// (TakeRound), ammunition spent with the firearm in the hands (CmdSpendItem, which is what a
// reload sends) loads up to a clip, within AmmoMax. A shot with an empty magazine is refused
// and the owner's magazine told (TargetLoadedRounds). A dropped, traded or stored firearm
// carries the rounds the server counted, never the client's word.
//
// The hands. CmdHoldItem is rate-limited by coalescing: a hold that comes too soon waits and
// the latest one takes effect when the rate allows; every copy sent to the owner names the
// server's hands, and an owner whose hands differ announces them again.
//
// Using a consumable (food, water, medicine) takes its first-person item's UseTime on the
// server (CmdUseItem): one use at a time, ended early by CmdCancelUse, death or moving
// faster than the slowed walk allows; when it completes the server takes one unit out of
// its copy and makes the item's effect on the character, which heals or feeds it there.
// A use the server refuses or ends sends the owner its copy again (a unit the owner took out
// ahead comes back) and TargetUseEnded, which stops the owner's use without effect.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "characters/CommandRateLimit.h"
#include "items/EquipType.h"
#include "items/ItemCollector.h"
#include "items/ItemDataPackage.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/FieldCodec.h"

class CharacterSystem;
class FPSItemEquipment;
class FPSWeaponEquipment;
class ItemData;
class ItemEquipment;
class ItemManager;
class ItemSticker;
struct EquipmentAction;
struct ReceivedItem;
struct ReloadRequest;

using ItemEntry = std::shared_ptr<ItemCollector>;

class CharacterInventory : public NetworkBehaviour {
public:
    static constexpr float kTradeReach = 4.5f;       // metres between character and open container
    static constexpr int kMaxUnitsPerCommand = 100000;  // most units one command may move
    static constexpr float kDropsPerSecond = 4.0f;
    static constexpr float kDropBurst = 10.0f;
    // A use is refused when the character moved faster than this multiple of its slowed walk
    // (plus kUseMoveSlack metres) between the start and the end of the use.
    static constexpr float kUseMoveTolerance = 1.5f;
    static constexpr float kUseMoveSlack = 1.0f;
    // Seconds before the end of a use within which the owner may already have moved on.
    static constexpr double kUseEndLead = 0.5;

    CharacterInventory();

    // ---- Fields (declaration order) ----
    Ref<CharacterSystem> character;
    TemplateRef DefaultHand;
    std::vector<Ref<ItemSticker>> itemStickers;
    std::vector<ItemEntry> Items;
    Ref<Component> playerView;
    Ref<FPSItemEquipment> FPSEquipment;
    Ref<ItemEquipment> TDEquipment;
    SyncVar<std::string> StickerTextData{this, 0x01, std::string(), &CharacterInventory::OnInventoryChanged};
    bool Toggle = false;
    std::vector<ItemDataPackage> StarterItems;
    SyncVar<std::uint32_t> UpdateCount{this, 0x02, 0u};
    bool Limited = false;
    int LimitedSlot = 30;
    bool IsReady = false;
    Ref<ItemSticker> FPSObject;
    Ref<GameObject> Pointer;
    bool EquipStarter = false;
    Ref<CharacterInventory> PeerTrade;
    Ref<ItemSticker> stickerTarget;
    ItemEntry previousPrimaryItem;
    ItemEntry collectorAttachedTemp;
    std::uint32_t LateUpdateCount = 0;

    // ---- Adding and testing ----
    ItemEntry AddItemByItemData(ItemData* item, int num, int numtag, int shortcut);
    ItemEntry AddItemByItemDataNoLimit(ItemData* item, int num, int numtag, int shortcut);
    ItemEntry AddItemByIndex(int index, int num, int numtag);
    ItemEntry AddItemByCollector(const ItemCollector* source);
    ItemEntry AddItemByCollector(const ItemCollector* source, int num, int shortcut);
    ItemEntry AddItemByCollector(const ItemCollector* source, int num);
    bool AddItemTest(ItemData* item, int num) const;
    bool AddItemTest(const ItemCollector* source, int num) const;

    // ---- Removing and counting ----
    bool RemoveItem(ItemData* item, int num);
    bool RemoveItemByCollector(const ItemEntry& entry, int num);
    bool RemoveItemByIndex(int index, int num);
    bool RemoveItemByCollectorIndex(int position, int num);
    void RemoveAllItem();
    int GetItemNum(const ItemData* item) const;
    int GetItemNumByIndex(int index) const;
    bool CheckItem(const ItemData* item, int num) const;
    bool CheckItemByIndex(int index, int num) const;

    // ---- Dropping ----
    void DropItem(ItemData* item, int num, int numtag);
    void DropItemByCollector(const ItemEntry& entry, int num);
    bool DropItemBySticker(const ItemSticker* slot);
    bool DropItemBySameEquipType(ItemData* item);

    // ---- Equipping ----
    void EquipItemByCollector(const ItemEntry& entry);
    void EquipItem(const ItemEntry& entry);
    bool EquipItem(const ItemEntry& entry, const std::string& tag);
    bool EquipItemToStickerByCollector(const ItemEntry& entry, const std::string& tag);
    bool EquipItemToStickerByCollector(const ItemEntry& entry, ItemSticker* slot);
    void EquipItemByItemIndex(int index);
    void AutoEquiping(ItemData* item);
    void UnEquipItem(const ItemEntry& entry);
    void RemoveEquipItemByCollector(const ItemEntry& entry);
    void SwapEquppedSticker(ItemSticker* target, ItemSticker* source);
    ItemSticker* GetItemSticker(EquipType kind, const std::string& tag) const;
    ItemSticker* GetStickerByItemCollector(const ItemEntry& entry) const;
    void clearEquippedIndex(int slotIndex);

    // ---- Hands and first-person view ----
    void ToggleUseEquipped(const ItemEntry& entry);
    void ToggleInUseEquipped();
    void EquipPrimaryItem(const ItemEntry& entry);
    void EquipPreviousPrimary();
    void UpdatePrimaryInUse();
    void clearUsedEquipped();
    void AttachSticker(ItemSticker* slot, ItemData* item);
    void AttachFPSItemView(const TemplateRef& fpsTemplate);
    void AttachFPSItemViewAndCollector(const TemplateRef& fpsTemplate, const ItemEntry& entry);
    void SaveDataToItemCollector(FPSItemEquipment* fps, const ItemEntry& entry);
    void RemoveSticker(ItemSticker* slot);
    void RemoveEquippedItem(ItemSticker* slot);
    void UnEquippedItem(ItemSticker* slot);
    void RemovePrimaryEquip(const ItemEntry& entry);
    bool IsFreeHanded() const;
    void MeleeMode();
    void FreeHandsChecker();
    void OnViewChanged();
    void EquipmentOnAction(Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed);
    int GetCollectorFPSindex() const;

    // ---- Arrangement and lookup ----
    void SwarpShortcut(const ItemEntry& a, const ItemEntry& b);
    void CopyShortcut(const ItemEntry& entry, const ItemEntry& source);
    void DeleteShortcut(const ItemEntry& entry, int shortcut);
    ItemEntry GetItemCollectorByShortCutIndex(int shortcut) const;
    ItemEntry GetItemCollectorByEquipIndex(int index) const;
    ItemEntry GetItemCollectorByItemIndex(int index) const;
    ItemEntry GetLatestItemCollector() const;
    void SwarpCollector(const ItemEntry& a, const ItemEntry& b);
    void CopyCollector(const ItemEntry& entry, const ItemEntry& source);
    void PutCollector(const ItemEntry& entry, int position);

    // ---- Surroundings and starter kit ----
    std::vector<ItemEntry> GetAllItemAround(float radius) const;
    void PickUpAllAround(float radius);
    void SetupStarterItem();
    void ApplyStarterItem();

    // ---- Text forms ----
    std::string GetItemDataText() const;
    void SetItemsFromText(const std::string& text);
    void AddItemFromText(const std::string& text);
    std::string GenStickerTextData() const;
    void onReceivedStickers(const std::string& text);
    void OnInventoryChanged(const std::string& text);
    void UpdateInventoryToAll();
    void UpdateStickerToServer(const std::string& text);

    // ---- Trade with an open container (owner side) ----
    // Putting units into the container takes them out of this list too (the command does it
    // where the list is the server's); taking units out arrives as a grant from the server.
    void AddItemByCollectorSync(const ItemEntry& entry);
    void AddItemByCollectorSync(const ItemEntry& entry, int num, int shortcut);
    void RemoveItemByCollectorSync(const ItemEntry& entry, int num);
    void PutCollectorSync(const ItemEntry& entry, int invindex);
    void putCollector(const std::string& itemid, int invid, int num, int numtag);

    // ---- Server commands ----
    void CmdAddItemSync(std::string itemid, int num, int numtag, int shortcut);
    void CmdRemoveItemSync(int index, int num);
    void CmdDropitem(std::string itemid, int numtag, int num, Vector3 position, Quaternion rotation);
    void CmdPutCollector(std::string itemid, int invid, int num, int numtag);
    void CmdUpdateOtherInventory(std::string text);
    // The owner spent units outside any other command (ammunition loaded into a magazine).
    void CmdSpendItem(std::string itemid, int num);
    // The owner took the item of catalogue index `itemIndex` into its hands (-1: bare hands).
    void CmdHoldItem(int itemIndex);
    // The owner starts using the consumable `itemid` (in its hands); see the header comment.
    void CmdUseItem(std::string itemid);
    void CmdCancelUse();
    // Server -> owner: the server's copy of the list, as inventory text, how many of the
    // owner's requests on it the server has handled, and the item in the server's hands.
    void TargetSyncItems(std::string itemdata, int handled, int held);
    // Server -> owner: the held firearm of catalogue index `itemIndex` has `rounds` loaded.
    void TargetLoadedRounds(int itemIndex, int rounds);
    // Server -> owner: the server refused or ended the owner's use of a consumable.
    void TargetUseEnded();

    // ---- The server's copy (see the header comment) ----
    // This is the server's instance of a list that a remote owner controls.
    bool IsServerCopy() const;
    // This is a remote owner's list, of which the server keeps a copy.
    bool IsRemoteOwner() const;
    // Server: granted units enter the server's copy first (never equipped there; the owner's
    // equipment text shows what is worn). Does nothing unless IsServerCopy().
    void GrantToServerCopy(const std::string& itemid, int numtag, int num);
    void GrantTextToServerCopy(const std::string& itemdata);
    // Owner: takes out of its own list what a command just sent takes out of the server's copy;
    // nothing where this list is the server's (the command did it).
    void RemoveAhead(ItemData* item, int num);
    // A request that changes the server's copy: the owner counts what it sends, the server
    // what it handles, and the owner follows only a copy made after all it sent.
    void NoteCommandSent();
    void NoteCommandHandled();
    // Owner: makes this list follow the server's copy (see the header comment).
    void FollowServerItems(const std::string& text);
    // Server: takes `num` units of `item` out of this list for a client's command; false, with
    // one log line naming `command`, when the list does not hold them.
    bool TakeForCommand(const char* command, ItemData* item, int num);
    // Total units of the item over all entries.
    int CountItem(const ItemData* item) const;
    // The catalogue index of the item in the hands, -1 for bare hands or none. On the server's
    // copy it is what the owner announced (CmdHoldItem) and the copy holds.
    int HeldItemIndex() const { return heldIndex_; }
    // Server: takes one round out of the magazine of the firearm `itemIndex` (see the header
    // comment); false when it is empty or not held. Always true where the list is held here.
    bool TakeRound(int itemIndex);
    // The rounds loaded in the first firearm of catalogue index `itemIndex` (0 without one).
    int LoadedRounds(int itemIndex) const;
    // Server: logs the refusal of a client's command (one line) and sends the owner the
    // server's copy again, so that an owner who took something out ahead gets it back.
    void RefuseCommand(const char* command, const std::string& why);
    // Server: sends the owner the server's copy again at the next frame.
    void ResyncOwner();

    // ---- Using consumables ----
    // Starts using `item` (the consumable in the hands): the server's timed use. Owner or server.
    void UseItem(ItemData* item);
    void CancelUse();
    // Server: a use is under way.
    bool UseInProgress() const { return static_cast<bool>(use_.item); }

    // ---- Named-message handlers (from the character core) ----
    void ReceiveItem(const ReceivedItem& item);
    void OnEquipmentAction(const EquipmentAction& action);
    void ReloadHeldItem(const ReloadRequest& request);

    // This machine holds the entry list (see the header comment).
    bool ControlsList() const;
    // The kind of an item's equipment template; None without one.
    static EquipType KindOf(const ItemData* item);
    // The equipment text sanitised for this character: one element per slot, -1 wherever
    // the value names no item or an item whose kind does not fit the slot.
    std::string SanitizeStickerText(const std::string& text) const;
    void Touch() { UpdateCount = UpdateCount.Get() + 1u; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    // Sends (or, on the server, applies) the sticker text of a character this machine controls.
    void AnnounceStickers(const std::string& text);
    enum class EquipWhen { Never, AutoEquip, AutoEquipOrToggle };
    ItemEntry AddCommon(ItemData* item, int num, int numtag, int shortcut, bool limited, EquipWhen when, int matchIndex);
    bool RemoveCommon(const ItemEntry& entry, int num, bool quiet);
    ItemEntry FindByID(const ItemData* item) const;
    int OccupiedCount() const;
    bool TradeOpen(const char* command);
    std::string Who() const;
    GameObject* AttachCopy(ItemSticker* slot, const TemplateRef& ref);
    // Drops up to `num` units of the entry, the pickup carrying `numtag`.
    void DropEntry(const ItemEntry& entry, int num, int numtag);
    // Server: a pickup of `num` units of `item` at the character's position.
    void SpawnDrop(ItemData* item, int numtag, int num, Quaternion rotation);
    // The tag a dropped, traded or stored entry keeps: the server's own (a firearm's counted rounds).
    int DropTag(ItemData* item) const;
    static const FPSWeaponEquipment* FirearmOf(const ItemData* item);
    // The rounds in a firearm's entry: its tag, or the template's load for "no tag".
    static int RoundsIn(const ItemCollector& entry, const FPSWeaponEquipment& gun);
    // Server: `spent` units of `ammo` went into the magazine of the firearm in the hands.
    void LoadRounds(ItemData* ammo, int spent);
    bool HoldAllowed(int itemIndex) const;
    void ApplyHold(int itemIndex);
    // Server: ends the running use early (logged) and tells the owner.
    void EndUse(const std::string& why);
    // Where the list is held here: the item in the hands changed (announced by a remote owner).
    void SetHeld(int itemIndex);

    void UpdateUse();
    void CompleteUse();

    struct Use {
        Ref<ItemData> item;
        double endsAt = 0.0;
        Vector3 from{0};
        float allowedSpeed = 0.0f;
    };
    Use use_;
    double useReadyAt_ = -1e9;
    int heldIndex_ = -1;
    int heldAnnounced_ = -1;
    std::string syncedText_;
    std::uint32_t changesSent_ = 0;
    std::uint32_t changesHandled_ = 0;
    std::uint32_t syncedCount_ = 0xffffffffu;
    CommandRateLimit dropLimit_{kDropsPerSecond, kDropBurst};
    CommandRateLimit holdLimit_{10.0f, 20.0f};
    bool holdPending_ = false;
    int pendingHold_ = -1;
};
