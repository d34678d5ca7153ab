#include "items/FPSItemUsing.h"

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/World.h"

CharacterInventory* FPSItemUsing::Inventory() const { return InventoryOf(character.Get()); }

ItemData* FPSItemUsing::UsedItem() const { return CatalogueItem(ItemUsed); }

void FPSItemUsing::Start() {
    HandsLinks links = FindHandsLinks();
    animator = links.animator;
    audioSource = links.audioSource;
    character = links.character;
    fpsController = links.fpsController;
    timeTemp = world().time();
    if (AutoUse) Use();
}

void FPSItemUsing::Trigger() {
    if ((HoldFire || !OnFire1) && character && world().time() - timeTemp > FireRate) {
        Use();
        timeTemp = world().time();
    }
    OnFire1 = true;
}

void FPSItemUsing::Use() {
    ItemData* used = UsedItem();
    CharacterInventory* inv = Inventory();
    if (used && !InfinityAmmo && inv && !inv->CheckItem(used, 1)) return;
    if (!OnAnimationEvent) OnAction();
    if (Animator* a = animator.Get()) {
        a->SetInteger("shoot_type", UsingType);
        a->SetTrigger("shoot");
    }
    if (CharacterSystem* c = character.Get()) c->AttackAnimation(UsingType);
}

void FPSItemUsing::OnAction() {
    ItemData* used = UsedItem();
    CharacterInventory* inv = Inventory();
    CharacterSystem* c = character.Get();
    if (Item.empty() || !used || InfinityAmmo || !inv || !c) return;
    if (!inv->RemoveItem(used, 1)) return;
    world().Instantiate(Item, transform().position(), transform().rotation(), &c->transform());
    if (AudioSource* s = audioSource.Get(); s && SoundUse) s->PlayOneShot(SoundUse, 1.0f);
    inv->EquipPreviousPrimary();
}

KORVO_COMPONENT(FPSItemUsing, Base<FPSItemEquipment>(), Field("HoldFire", &FPSItemUsing::HoldFire),
                Field("Item", &FPSItemUsing::Item), Field("FireRate", &FPSItemUsing::FireRate),
                Field("UsingType", &FPSItemUsing::UsingType), Field("ItemUsed", &FPSItemUsing::ItemUsed),
                Field("AutoUse", &FPSItemUsing::AutoUse), Field("InfinityAmmo", &FPSItemUsing::InfinityAmmo),
                Field("OnAnimationEvent", &FPSItemUsing::OnAnimationEvent), Field("SoundUse", &FPSItemUsing::SoundUse),
                Message("OnAction", &FPSItemUsing::OnAction))
