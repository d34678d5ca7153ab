// The character templates of data/templates/characters load with every part in place.

#include <gtest/gtest.h>

#include "characters/AnimalCharacter.h"
#include "characters/ArmorSlot.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterFootStep.h"
#include "characters/HitMark.h"
#include "characters/HumanCharacter.h"
#include "characters/RagdollReplace.h"
#include "control/CharacterMotor.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// A missing child or a child without a HitMark gives -1, which none of the expected multipliers
// equals, so a lost hitbox shows up as a failed comparison and not as a crash.
float MultOf(GameObject& root, const char* child) {
    Transform* t = root.transform().Find(child);
    HitMark* mark = t ? t->gameObject().GetComponent<HitMark>() : nullptr;
    return mark ? mark->DamageMult : -1.0f;
}

TEST(CharacterTemplates, EveryKindLoadsWithMotorHitboxesPresetsAndSounds) {
    // Referring to these links their registrations into the test program.
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    // Reading a volatile object counts as a side effect, so the (void) reads below keep the
    // optimiser from dropping the pointers, and with them the references to the two classes.
    static void (Rigidbody::*volatile body)(float) = &Rigidbody::SetMass;
    (void)box;
    (void)body;
    World world;
    WorldScope scope(world);
    // The capture starts before the first Instantiate, so errors logged while a template loads are
    // counted at the end too.
    LogCapture log;
    struct Case {
        const char* name;
        const char* tag;
        size_t presets;
    };
    // The preset count is checked on both sides: the character's MovementPreset and its motor's
    // MotorPreset must have the same length, 3 for the humans and 1 for the animal.
    for (Case k : {Case{"characters/Player", "Player", 3}, Case{"characters/HumanOpponent", "Enemy", 3},
                   Case{"characters/Animal", "Animal", 1}}) {
        SCOPED_TRACE(k.name);
        GameObject* o = world.Instantiate(k.name);
        // The lines below dereference the object. In a loop a failed ASSERT leaves the whole test,
        // so the remaining kinds are then not tried.
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->tag(), k.tag);
        auto* c = o->GetComponent<CharacterSystem>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->MovementPreset.size(), k.presets);
        // No frame has run yet, so these references must already be filled in when Instantiate
        // returns.
        EXPECT_TRUE(c->Motor && c->controller && c->animator && c->rayActive && c->Audiosource);
        EXPECT_FALSE(c->animator->applyRootMotion);
        EXPECT_FALSE(c->SoundPain.empty());
        EXPECT_FALSE(c->DeadReplacement.empty());
        EXPECT_EQ(c->Motor->MotorPreset.size(), k.presets);
        EXPECT_NE(o->GetComponent<CharacterFootStep>(), nullptr);
        EXPECT_FLOAT_EQ(MultOf(*o, "HitHead"), 2.0f);
        EXPECT_FLOAT_EQ(MultOf(*o, "HitBody"), 1.0f);
        EXPECT_FLOAT_EQ(MultOf(*o, "HitLegs"), 0.7f);
    }
    auto* human = world.Instantiate("characters/HumanOpponent")->GetComponent<HumanCharacter>();
    EXPECT_FALSE(human->SpectreOnDead);
    EXPECT_TRUE(human->animator->HasParameter("Shoot_Type"));
    EXPECT_NE(human->animator->GetBoneTransform(54), nullptr) << "the rig has an upper chest";
    EXPECT_NE(human->GetComponent<CharacterAnimation>(), nullptr);
    for (const char* b : {"characters/HumanBody", "characters/AnimalBody"}) {
        GameObject* dead = world.Instantiate(b);
        ASSERT_NE(dead, nullptr) << b;
        EXPECT_NE(dead->GetComponent<RagdollReplace>(), nullptr);
        // The search covers the children as well, so the rigid body may sit on a limb of the
        // ragdoll and need not be on its root.
        EXPECT_NE(dead->GetComponentInChildren<Rigidbody>(), nullptr);
    }
    // One frame lets the new objects start, so errors logged at that point also reach the count
    // below.
    world.Advance(0.02f);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

// The player and the opponent carry their inventory with the slots in the frozen order,
// the starter kit arrives in the hands, and the hitboxes are protected by their slots.
TEST(CharacterTemplates, HumansCarryInventorySlotsStarterKitAndArmouredHitboxes) {
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    (void)box;
    World world;
    WorldScope scope(world);
    LogCapture log;
    ASSERT_NE(world.Instantiate("items/ItemCatalogue"), nullptr);
    // FillByType looks the manager up by its type name, so the catalogue that carries it has to be
    // in the world first. The frame that follows lets it start before any character is created.
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
    ItemManager* items = Korvo::itemManager().Get();
    ASSERT_NE(items, nullptr);
    world.Advance(0.02f);

    // The slots are compared index by index, so a slot added or moved in a template fails here
    // even if the set of types is unchanged. PrimaryGun appears twice, at 4 and 5, and the
    // first-person view slot comes last.
    const EquipType order[] = {EquipType::Head,       EquipType::PrimaryUse,   EquipType::Armor,
                               EquipType::BackPack,   EquipType::PrimaryGun,   EquipType::PrimaryGun,
                               EquipType::SecondaryGun, EquipType::MeleeWeapon, EquipType::Grenade,
                               EquipType::FPSItemView};
    // A null ammo skips the ammunition check. The vest flag sets the expected armour and also
    // picks the character kept for the damage figures after the loop.
    struct Case {
        const char* name;
        const char* weapon;    // the starter weapon taken into the hands
        EquipType weaponSlot;  // the slot it is worn in
        const char* ammo;
        int ammoNum;
        bool vest;
    };
    GameObject* opponent = nullptr;
    for (Case k : {Case{"characters/Player", "items/Knife", EquipType::MeleeWeapon, nullptr, 0, false},
                   Case{"characters/HumanOpponent", "items/AssaultRifle", EquipType::PrimaryGun,
                        "items/556mmAmmo", 90, true}}) {
        SCOPED_TRACE(k.name);
        GameObject* o = world.Instantiate(k.name);
        ASSERT_NE(o, nullptr);
        if (k.vest) opponent = o;
        // The kit is handed out by the running character and not by Instantiate, so a few frames
        // pass before the inventory is read.
        world.AdvanceFrames(3, 0.02f);
        auto* inv = o->GetComponent<CharacterInventory>();
        ASSERT_NE(inv, nullptr);
        EXPECT_TRUE(inv->IsReady);
        // This must stop the test on a mismatch, because the loop below indexes itemStickers up to
        // the expected length.
        ASSERT_EQ(inv->itemStickers.size(), std::size(order));
        for (size_t i = 0; i < std::size(order); ++i) {
            ASSERT_TRUE(inv->itemStickers[i]) << i;
            EXPECT_EQ(inv->itemStickers[i]->equipType, order[i]) << i;
        }
        ASSERT_TRUE(inv->FPSObject);
        EXPECT_EQ(inv->FPSObject->equipType, EquipType::FPSItemView);

        // The sticker is returned as its ArmorSlot base so that it can be compared with
        // HitMark::Armor. A wrong path gives null.
        auto slotAt = [&](const char* path) -> ArmorSlot* {
            Transform* t = o->transform().Find(path);
            return t ? t->gameObject().GetComponent<ItemSticker>() : nullptr;
        };
        auto markAt = [&](const char* child) -> HitMark* {
            Transform* t = o->transform().Find(child);
            return t ? t->gameObject().GetComponent<HitMark>() : nullptr;
        };
        HitMark* head = markAt("HitHead");
        HitMark* body = markAt("HitBody");
        ASSERT_TRUE(head && body);
        // Without this check a missing slot and an unset Armor would both be null, and the
        // equality below would pass.
        EXPECT_NE(head->Armor.Get(), nullptr);
        EXPECT_EQ(head->Armor.Get(), slotAt("Hips/Spine/UpperChest/Head/HeadSlot"));
        EXPECT_NE(body->Armor.Get(), nullptr);
        EXPECT_EQ(body->Armor.Get(), slotAt("Hips/Spine/UpperChest/ArmorSlot"));
        EXPECT_EQ(markAt("HitLegs")->Armor.Get(), nullptr);

        ItemData* weapon = items->GetItemDataByTemplate(k.weapon);
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(inv->GetItemNum(weapon), 1);
        // The item's data gives the index that the inventory is searched by. The entry found then
        // leads to the sticker it is worn in, so the slot is checked through the inventory's own
        // bookkeeping.
        ItemEntry held = inv->GetItemCollectorByItemIndex(weapon->ItemIndex);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->InUse) << "the starter weapon is in the hands";
        ItemSticker* worn = inv->GetStickerByItemCollector(held);
        ASSERT_NE(worn, nullptr);
        EXPECT_EQ(worn->equipType, k.weaponSlot);
        EXPECT_FALSE(inv->IsFreeHanded());
        if (k.ammo) {
            EXPECT_EQ(inv->GetItemNum(items->GetItemDataByTemplate(k.ammo)), k.ammoNum);
        }
        // Two bools are compared, so the line fails both when a vest does not protect and when
        // armour turns up on a character whose kit has none.
        EXPECT_EQ(body->ArmorFactor() < 1.0f, k.vest) << "a vest is worn exactly when the kit has one";
        EXPECT_FLOAT_EQ(head->ArmorFactor(), 1.0f) << "no helmet in either kit";
    }

    ASSERT_NE(opponent, nullptr);
    // Applying damage needs a networked host; the scaling a hit goes through is checked here.
    HitMark* body = opponent->transform().Find("HitBody")->gameObject().GetComponent<HitMark>();
    HitMark* legs = opponent->transform().Find("HitLegs")->gameObject().GetComponent<HitMark>();
    // The legs case below depends on float arithmetic: 50 × 0.7f rounds to exactly 35 in float,
    // while the same product kept in double is 34.9999994 and would truncate to 34.
    EXPECT_EQ(HitMark::ScaleDamage(50, body->DamageMult, body->ArmorFactor()), 35)
        << "50 damage, body x1, vest Lv.1 removes 30 %";
    EXPECT_EQ(HitMark::ScaleDamage(50, legs->DamageMult, legs->ArmorFactor()), 35) << "legs x0.7, no armour";

    world.Advance(0.02f);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
    // The manager references are global and would otherwise outlast this world and reach the next
    // test.
    Korvo::Reset();
}

}  // namespace
