/*
 * Registers JSON templates, loads a scene that names them by path, and gives each test raw
 * pointers into the loaded world. The parts are tied together by strings and positions, not by
 * types: a template key must match every path that mentions it, and the order of ItemsList decides
 * what the item accessors return.
 */
#pragma once
// A world with a small item catalogue and a character-like object carrying an inventory
// and its equip slots (hands, head, two primary holsters, first-person anchor).

#include <gtest/gtest.h>

#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

// Must run before the scene text is loaded, because the scene refers to these keys. Templates also
// refer to one another: test/Rifle names test/RifleEquip and test/RifleFPS, and the latter names
// test/Ammo as the item it uses.
inline void AddItemTestTemplates(World& world) {
    auto& t = world.Templates();
    t.Add("test/Ammo", R"({"name": "Ammo", "tag": "Item", "components": [
        {"type": "NetworkIdentity"}, {"type": "ItemData", "ItemName": "Ammo 9mm", "Stack": true}]})");
    t.Add("test/RifleEquip", R"({"name": "RifleEquip", "components": [
        {"type": "ItemWeaponEquipment", "itemType": "PrimaryGun", "AutoEquip": true, "MuzzleFX": "test/Flash",
         "ProjectileFX": "test/Tracer"}]})");
    t.Add("test/Flash", R"({"name": "Flash"})");
    t.Add("test/Tracer", R"({"name": "Tracer"})");
    // The magazine starts full: Ammo, ClipSize and AmmoMax are all 30, so changing one alone
    // alters the starting state.
    t.Add("test/RifleFPS", R"({"name": "RifleFPS", "components": [
        {"type": "FPSWeaponEquipment", "ItemUsed": "test/Ammo", "UsingType": 3, "ClipSize": 30, "Ammo": 30,
         "AmmoMax": 30, "FireRate": 0.1, "Damage": 20, "Spread": 5, "BulletNum": 1, "Distance": 150}]})");
    t.Add("test/Rifle", R"({"name": "Rifle", "tag": "Item", "components": [
        {"type": "NetworkIdentity"}, {"type": "ItemData", "ItemName": "Rifle", "Stack": false, "UniqueItem": true,
         "ItemEquip": "test/RifleEquip", "ItemFPS": "test/RifleFPS"}]})");
    t.Add("test/HelmetEquip", R"({"name": "HelmetEquip", "components": [
        {"type": "ItemEquipment", "itemType": "Head", "AutoEquip": true, "Armor": 0.3}]})");
    t.Add("test/Helmet", R"({"name": "Helmet", "tag": "Item", "components": [
        {"type": "NetworkIdentity"}, {"type": "ItemData", "ItemName": "Helmet", "Stack": false,
         "ItemEquip": "test/HelmetEquip"}]})");
    t.Add("test/Heal", R"({"name": "Heal"})");
    t.Add("test/BandageFPS", R"({"name": "BandageFPS", "components": [
        {"type": "FPSItemUsing", "Item": "test/Heal", "ItemUsed": "test/Bandage", "FireRate": 0.5}]})");
    // Stack is left out here, unlike in the other items, so the component's default applies. The
    // reference is circular: this item names test/BandageFPS, whose ItemUsed names test/Bandage
    // again.
    t.Add("test/Bandage", R"({"name": "Bandage", "tag": "Item", "components": [
        {"type": "NetworkIdentity"}, {"type": "ItemData", "ItemName": "Bandage", "ItemFPS": "test/BandageFPS"}]})");
    t.Add("test/Hands", R"({"name": "Hands", "components": [{"type": "FPSItemEquipment"}]})");
}

// Append new items to the end of ItemsList, since inserting one shifts the indices used by the
// fixture's accessors.
inline constexpr const char* kItemTestScene = R"({"objects": [
    {"name": "Items", "components": [{"type": "ItemManager",
        "ItemsList": ["test/Ammo", "test/Rifle", "test/Helmet", "test/Bandage"]}]},
    {"name": "Carrier", "components": [{"type": "CharacterInventory", "DefaultHand": "test/Hands"}],
     "children": [
        {"name": "Hands", "components": [{"type": "ItemSticker", "equipType": "PrimaryUse"}]},
        {"name": "Head", "components": [{"type": "ItemSticker", "equipType": "Head"}]},
        {"name": "Back1", "components": [{"type": "ItemSticker", "equipType": "PrimaryGun"}]},
        {"name": "Back2", "components": [{"type": "ItemSticker", "equipType": "PrimaryGun"}]},
        {"name": "View", "components": [{"type": "ItemSticker", "equipType": "FPSItemView"}]}]}]})";

class ItemsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scope_ = std::make_unique<WorldScope>(world);
        AddItemTestTemplates(world);
        ASSERT_TRUE(world.LoadSceneFromText("items", kItemTestScene));
        // Comes after the load, since the ItemManager object is created by the scene.
        Korvo::FillByType(Korvo::itemManager(), "ItemManager");
        items = Korvo::itemManager().Get();
        ASSERT_NE(items, nullptr);
        inventory = world.Find("Carrier")->GetComponent<CharacterInventory>();
        ASSERT_NE(inventory, nullptr);
        world.Advance(0.02f);
    }
    // Runs while scope_ and world still exist, as both are destroyed only with the fixture.
    void TearDown() override { Korvo::Reset(); }

    ItemData* Ammo() const { return items->GetItem(0); }
    ItemData* Rifle() const { return items->GetItem(1); }
    ItemData* Helmet() const { return items->GetItem(2); }
    // The index must lie within itemStickers; a negative one would become a huge size_t.
    ItemSticker* Slot(int i) const { return inventory->itemStickers[static_cast<size_t>(i)].Get(); }

    World world;
    // Declared after world so that it is destroyed first, while the world it refers to is still
    // alive.
    std::unique_ptr<WorldScope> scope_;
    ItemManager* items = nullptr;
    CharacterInventory* inventory = nullptr;
};
