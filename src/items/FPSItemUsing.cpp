/*
 * Runs a timed use as a small state machine around using_. Trigger, or Start with AutoUse, calls
 * Use, which checks stock and car distance; OnAction then sets using_, the end time and the
 * slowdown. Update watches the running use and leads to Finish or Interrupt, while EndedByServer
 * and OnDestroy can stop it from outside. Each way out clears using_, so a use ends only once, and
 * all but the destruction of the character itself restore its speed.
 */
#include "items/FPSItemUsing.h"

#include <algorithm>

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "match/HudLink.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "vehicles/CarControl.h"

namespace {

constexpr float kNoCarBannerSeconds = 2.0f;

}  // namespace

CharacterInventory* FPSItemUsing::Inventory() const { return InventoryOf(character.Get()); }

ItemData* FPSItemUsing::UsedItem() const { return CatalogueItem(ItemUsed); }

void FPSItemUsing::Start() {
    HandsLinks links = FindHandsLinks();
    animator = links.animator;
    audioSource = links.audioSource;
    character = links.character;
    fpsController = links.fpsController;
    timeTemp = world().time();
    // Comes last because Use relies on the links taken above.
    if (AutoUse) Use();
}

void FPSItemUsing::Trigger() {
    if ((HoldFire || !OnFire1) && character && world().time() - timeTemp > FireRate) {
        Use();
        timeTemp = world().time();
    }
    OnFire1 = true;
}

// Takes the world and point as arguments, so it can be asked without an item. The distance is
// measured to the car's origin and the limit is inclusive: with a reach of 5, a car at exactly 5
// counts.
bool FPSItemUsing::CarWithin(World& world, const Vector3& at, float reach) {
    for (const CarControl* car : world.FindObjectsOfType<CarControl>())
        if (Math::Distance(car->transform().position(), at) <= reach) return true;
    return false;
}

bool FPSItemUsing::CarNear() const {
    const CharacterSystem* c = character.Get();
    return c && CarWithin(world(), c->transform().position(), NearCar);
}

void FPSItemUsing::Use() {
    if (using_) return;
    ItemData* used = UsedItem();
    CharacterInventory* inv = Inventory();
    if (used && !InfinityAmmo && inv && !inv->CheckItem(used, 1)) return;
    // Tested before the animation and the timer start, so a refusal leaves no state to undo.
    if (NearCar > 0.0f && !CarNear()) {
        HudLink::ShowBanner(Localization::Get("HudNoCarNear"), kNoCarBannerSeconds);
        return;
    }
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
    ItemManager* items = Korvo::itemManager().Get();
    ItemData* self = items ? items->GetItemDataByID(ItemID) : nullptr;
    if (using_ || Item.empty() || !used || InfinityAmmo || !inv || !c || !self) return;
    // Counted again because the OnAction message can arrive well after Use made its check, and the
    // unit may be gone by then.
    if (!inv->CheckItem(used, 1)) return;
    inv->UseItem(self);
    using_ = true;
    // A negative UseTime counts as zero. Started at 10.0 with a UseTime of 3, the use finishes in
    // the first Update at or after 13.0.
    useEnds_ = world().time() + std::max(UseTime, 0.0f);
    c->spdMovAtkMult = std::clamp(UseMoveMult, 0.0f, 1.0f);
    // An instant use finishes within this call instead of waiting for the next Update.
    if (UseTime <= 0.0f) Finish();
}

// Death and sprinting are tested before the end time, so a use that meets either in its last frame
// still ends without effect. Holding sprint while standing still does not interrupt; the speed
// must exceed 0.1.
void FPSItemUsing::Update() {
    if (!using_) return;
    CharacterSystem* c = character.Get();
    if (!c || !c->IsAlive || c->HP.Get() == 0) return Interrupt("the character died");
    if (c->Sprint && Math::Magnitude(c->MoveVelocity) > 0.1f) return Interrupt("sprinting");
    if (world().time() >= useEnds_) Finish();
}

void FPSItemUsing::Finish() {
    // Cleared before the hands go back to the previous item: if that destroys this one, OnDestroy
    // would otherwise treat the finished use as interrupted and cancel it.
    using_ = false;
    EndSlowdown();
    CharacterInventory* inv = Inventory();
    // The server took its unit when its own timer ran out; this side takes the same one.
    if (inv) inv->RemoveAhead(UsedItem(), 1);
    if (AudioSource* s = audioSource.Get(); s && SoundUse) s->PlayOneShot(SoundUse, 1.0f);
    if (inv) inv->EquipPreviousPrimary();
}

// Ends the use from this side, so the inventory is told through CancelUse; EndedByServer leaves
// that call out because the server already knows. No unit is taken in either case.
void FPSItemUsing::Interrupt(const char* why) {
    using_ = false;
    EndSlowdown();
    Log::Info(std::string("Use of ") + ItemID + " interrupted: " + why);
    if (CharacterInventory* inv = Inventory()) inv->CancelUse();
}

void FPSItemUsing::EndedByServer() {
    if (!using_) return;
    using_ = false;
    EndSlowdown();
    Log::Info(std::string("Use of ") + ItemID + " ended by the server");
}

// Writes the normal multiplier of 1 rather than a saved value, so a multiplier set elsewhere
// before the use does not come back.
void FPSItemUsing::EndSlowdown() {
    if (CharacterSystem* c = character.Get()) c->spdMovAtkMult = 1.0f;
}

void FPSItemUsing::OnDestroy() {
    // Put away before the use completed: the use ends without effect.
    if (!using_) return;
    CharacterSystem* c = character.Get();
    // A character that is itself being destroyed is left alone: its speed and inventory are not
    // touched, and only the flag is cleared.
    if (c && !c->gameObject().IsBeingDestroyed()) Interrupt("the item was put away");
    else using_ = false;
}

KORVO_COMPONENT(FPSItemUsing, Base<FPSItemEquipment>(), Field("HoldFire", &FPSItemUsing::HoldFire),
                Field("Item", &FPSItemUsing::Item), Field("FireRate", &FPSItemUsing::FireRate),
                Field("UsingType", &FPSItemUsing::UsingType), Field("ItemUsed", &FPSItemUsing::ItemUsed),
                Field("AutoUse", &FPSItemUsing::AutoUse), Field("InfinityAmmo", &FPSItemUsing::InfinityAmmo),
                Field("OnAnimationEvent", &FPSItemUsing::OnAnimationEvent), Field("SoundUse", &FPSItemUsing::SoundUse),
                Field("UseTime", &FPSItemUsing::UseTime), Field("UseMoveMult", &FPSItemUsing::UseMoveMult),
                Field("NearCar", &FPSItemUsing::NearCar),
                Message("OnAction", &FPSItemUsing::OnAction))
