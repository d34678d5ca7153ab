/*
 * Turns trigger presses into throws, limited by a minimum interval and by the units held. Both
 * triggers go through Press, which notes which one was pulled and calls Use; Use checks the stock
 * and starts the animations, and OnAction launches the object and takes the unit. OnAction runs
 * inside Use or later, by its message name, so throwType has to keep the choice of force until
 * then.
 */
#include "items/FPSItemThrow.h"

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/World.h"

CharacterInventory* FPSItemThrow::Inventory() const { return InventoryOf(character.Get()); }

ItemData* FPSItemThrow::UsedItem() const { return CatalogueItem(ItemUsed); }

void FPSItemThrow::Start() {
    HandsLinks links = FindHandsLinks();
    animator = links.animator;
    audioSource = links.audioSource;
    character = links.character;
    fpsController = links.fpsController;
    timeTemp = world().time();
}

// Without HoldFire a press gives at most one throw, as the flag set at the end blocks repeats
// until the release clears it. The flag is set even when the interval has not passed: with
// FireRate 0.1 and the last throw at 5.0, a press at 5.05 is used up without a throw.
void FPSItemThrow::Press(bool secondary) {
    const bool held = secondary ? OnFire2 : OnFire1;
    // Opponents carry no player controller; the character alone is enough to throw.
    if ((HoldFire || !held) && character && world().time() - timeTemp > FireRate) {
        throwType = secondary ? 1 : 0;
        Use();
        timeTemp = world().time();
    }
    (secondary ? OnFire2 : OnFire1) = true;
}

void FPSItemThrow::Trigger() { Press(false); }
void FPSItemThrow::Trigger2() { Press(true); }

void FPSItemThrow::Use() {
    ItemData* used = UsedItem();
    CharacterInventory* inv = Inventory();
    if (used && !InfinityAmmo && inv && !inv->CheckItem(used, 1)) return;
    // With OnAnimationEvent set, the throw waits for the OnAction message.
    if (!OnAnimationEvent) OnAction();
    if (Animator* a = animator.Get()) {
        a->SetInteger("shoot_type", UsingType);
        a->SetTrigger("shoot");
    }
    if (CharacterSystem* c = character.Get()) c->AttackAnimation(UsingType);
}

void FPSItemThrow::OnAction() {
    CharacterSystem* c = character.Get();
    CharacterInventory* inv = Inventory();
    if (!Item.empty() && c) {
        GameObject* aim = inv ? inv->Pointer.Get() : nullptr;
        const Transform& from = aim ? aim->transform() : transform();
        const Vector3 p = from.position();
        const Vector3 f = from.forward();
        const float force = throwType == 0 ? Force1 : Force2;
        // The object starts one unit ahead along the aim. From (0, 2, 0) facing (0, 0, 1) it
        // starts at (0, 2, 1), with (0, 0, 15) for the default Force1 or (0, 0, 5) for Force2.
        c->ThrowObject(p + f, from.rotation(), ItemID, f * force);
        if (AudioSource* s = audioSource.Get(); s && SoundThrow) s->PlayOneShot(SoundThrow, 1.0f);
    }
    // The server takes the unit out of its copy with the throw; the owner's list follows at once.
    if (ItemData* used = UsedItem(); used && !InfinityAmmo && inv) inv->RemoveAhead(used, 1);
}

KORVO_COMPONENT(FPSItemThrow, Base<FPSItemEquipment>(), Field("HoldFire", &FPSItemThrow::HoldFire),
                Field("Item", &FPSItemThrow::Item), Field("FireRate", &FPSItemThrow::FireRate),
                Field("UsingType", &FPSItemThrow::UsingType), Field("ItemUsed", &FPSItemThrow::ItemUsed),
                Field("InfinityAmmo", &FPSItemThrow::InfinityAmmo),
                Field("OnAnimationEvent", &FPSItemThrow::OnAnimationEvent), Field("Force1", &FPSItemThrow::Force1),
                Field("Force2", &FPSItemThrow::Force2), Field("SoundThrow", &FPSItemThrow::SoundThrow),
                Message("OnAction", &FPSItemThrow::OnAction))
