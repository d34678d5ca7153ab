#pragma once
// What the inventory screens share: the character this device plays and its inventory
// (every action does nothing without them), and the actions of the screens, each one an
// operation of the inventory or of the character core, so the server checks it as it
// checks any other request of the owner.

#include <memory>
#include <string>

class CharacterInventory;
class CharacterSystem;
class GameObject;
class GUIItemCollector;
class GUIItemEquipped;
class World;
struct ItemCollector;

class InventoryScreen {
public:
    static CharacterSystem* Character(World& world);
    static CharacterInventory* Inventory(World& world);

    // Picks a ground cell's pickup up through the character's interaction with it.
    static bool PickUp(World& world, const GUIItemCollector& ground);
    // Drops `num` units of an entry of the local inventory (clamped to 1..its count).
    static bool Drop(World& world, const std::shared_ptr<ItemCollector>& entry, int num);
    // Equips an inventory entry into its slot kind, or takes it into the hands when it is
    // equipped already and can be held.
    static bool Use(World& world, const std::shared_ptr<ItemCollector>& entry);
    static bool Unequip(World& world, const std::shared_ptr<ItemCollector>& entry);
    // What a drop does: `dragged` (a cell or a slot widget) dropped on an area of `areaType`
    // ("Inventory" or "Ground"), on a cell, or on a slot widget. Dropping part of a stack on
    // the ground asks how many first (TooltipTrade); anything else does nothing.
    static void Dropped(World& world, GameObject* dragged, const std::string& areaType, GUIItemCollector* onCell,
                        GUIItemEquipped* onSlot);
    // True when the entry belongs to the local inventory.
    static bool IsOwn(World& world, const std::shared_ptr<ItemCollector>& entry);
};
