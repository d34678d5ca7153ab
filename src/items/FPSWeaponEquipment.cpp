#include "items/FPSWeaponEquipment.h"

#include <algorithm>

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemManager.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/math/Random.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/scene/World.h"

CharacterInventory* FPSWeaponEquipment::Inventory() const { return InventoryOf(character.Get()); }

ItemData* FPSWeaponEquipment::AmmoItem() const { return CatalogueItem(ItemUsed); }

void FPSWeaponEquipment::Start() {
    reloading = false;
    HandsLinks links = FindHandsLinks();
    animator = links.animator;
    audioSource = links.audioSource;
    character = links.character;
    fpsController = links.fpsController;
    if (CharacterSystem* c = character.Get()) {
        c->DamageSound = DamageSound;
        if (CharacterInventory* inv = Inventory()) Pointer = inv->Pointer;
        c->PrimaryWeaponDistance = Distance;
        world().SendMessage(c->gameObject(), "OnEquipChanged", UsingType);
    }
    // Whatever the previous item left aimed (a scope, an aim offset) ends here.
    EndAiming(HideWhenZoom);
    Hide(true);
    timeTemp = world().time();
    drawTimeTmp = timeTemp;
    // The animation has no playback rate of its own here: the normal speed is 1.
    animationSpeedTemp = 1.0f;
}

void FPSWeaponEquipment::Trigger() {
    if (HoldFire || !OnFire1) {
        const double now = world().time();
        if (character && now - timeTemp > FireRate && now - drawTimeTmp >= DrawTime) {
            Shoot();
            timeTemp = world().time();
        }
    }
    OnFire1 = true;
}

void FPSWeaponEquipment::Trigger2() {
    if (Component* controller = fpsController.Get()) {
        aiming = !aiming;
        if (CharacterSystem* c = character.Get())
            world().BroadcastMessage(c->transform().root().gameObject(), "HideWhenScoping", HideWhenZoom);
        world().SendMessage(controller->gameObject(), "Zoom", AimRequest{FOVZoom, AimPosition});
    }
    OnFire2 = true;
}

void FPSWeaponEquipment::Shoot() {
    if (Ammo <= 0 && !InfinityAmmo) return;
    // Firing what is left cuts a reload short: its rounds are not loaded.
    reloading = false;
    if (Animator* a = animator.Get(); a && a->isActiveAndEnabled()) a->SetTrigger("shoot");
    if (!OnAnimationEvent) OnAction();
    if (CharacterSystem* c = character.Get()) c->AttackAnimation(UsingType);
}

void FPSWeaponEquipment::OnAction() {
    if (Ammo < 1) {
        if (!InfinityAmmo) return;
    } else if (!InfinityAmmo) {
        --Ammo;
    }
    if (BulletNum == 0) BulletNum = 1;
    lastSeed_ = static_cast<std::uint8_t>(std::clamp(static_cast<int>(Random::Range(0.0f, spreadmult * 255.0f)), 0, 255));
    if (!MuzzlePoint) MuzzlePoint.Reset(&gameObject());
    if (IsVisible) {
        GameObject* muzzle = MuzzlePoint.Get();
        if (!MuzzleFX.empty() && muzzle) {
            if (GameObject* fx = world().Instantiate(MuzzleFX, muzzle->transform().position(),
                                                     muzzle->transform().rotation(), &transform()))
                world().Destroy(fx, 2.0f);
        }
        if (AudioSource* s = audioSource.Get(); s && s->enabled() && SoundFire) s->PlayOneShot(SoundFire, 1.0f);
        if (GameObject* pointer = Pointer.Get()) {
            const int s = static_cast<int>(Spread * spreadmult);
            for (int i = 0; i < BulletNum; ++i) {
                Vector3 offset(static_cast<float>(Random::Range(-s, s)), static_cast<float>(Random::Range(-s, s)),
                               static_cast<float>(Random::Range(-s, s)));
                const Vector3 d = pointer->transform().forward() + offset * 0.001f * spreadmult;
                if (!ProjectileFX.empty() && fpsController)
                    world().Instantiate(ProjectileFX, pointer->transform().position() + d * 5.0f,
                                        Math::LookRotation(d, Math::Up));
            }
        }
    }
    if (Component* controller = fpsController.Get()) world().SendMessage(controller->gameObject(), "Kick", KickPower);
    if (CharacterSystem* c = character.Get())
        if (GameObject* pointer = Pointer.Get()) {
            // The aim ray may start at a camera behind the shoulder. The shot keeps the ray's
            // direction (so it lands under the crosshair) but starts where the ray passes the
            // character's eye: the server takes shots only from near the eye, and nothing
            // between the camera and the character should stop them.
            const Vector3 direction = pointer->transform().forward();
            Vector3 origin = pointer->transform().position();
            const Vector3 eye = c->EyePoint();
            const float along = Math::Dot(eye - origin, direction);
            if (along > 0.0f) origin = origin + direction * along;
            // That point lies beside the eye, at the shoulder's offset: with a wall between
            // the eye and it the shot would start beyond the wall, so it starts at the eye.
            const Vector3 toOrigin = origin - eye;
            const float gap = Math::Magnitude(toOrigin);
            if (gap > 1e-4f) {
                const Transform& self = c->transform().root();
                for (const RaycastHit& hit : Physics::RaycastAll(eye, toOrigin / gap, gap, Physics::AllLayers,
                                                                 QueryTriggerInteraction::Ignore)) {
                    Transform* t = hit.transform();
                    if (!t || &t->root() == &self) continue;
                    origin = eye;
                    break;
                }
            }
            c->DoDamageByItemIndex(origin, direction, ItemIndex, lastSeed_);
        }
}

bool FPSWeaponEquipment::Reload() {
    if (Ammo >= AmmoMax) return false;
    if (Ammo <= 0 && AmmoHave < 1) return false;
    if (!reloading)
        if (AudioSource* s = audioSource.Get(); s && SoundReload) s->PlayOneShot(SoundReload, 1.0f);
    if (ItemData* ammo = AmmoItem()) {
        CharacterInventory* inv = Inventory();
        const int have = inv ? inv->GetItemNum(ammo) : 0;
        if (!InfinityAmmo && character && inv && have < 1) return false;
    }
    if (Animator* a = animator.Get()) a->SetTrigger("reloading");
    // A second request during a step does not restart it; the next step of a round-by-round
    // reload is restarted by ReloadComplete.
    if (!reloading) reloadTimeTmp = world().time();
    reloading = true;
    return true;
}

bool FPSWeaponEquipment::ReloadTimedByAnimation() const { return ReloadOnAnimationEvent && animator; }

void FPSWeaponEquipment::ReloadComplete() {
    if (!reloading) return;  // a late animation event after the reload was cut short
    int n = std::min(ClipSize, AmmoMax - Ammo);
    ItemData* ammo = AmmoItem();
    CharacterInventory* inv = Inventory();
    if (character && inv && ammo) {
        // Counted now, not from the last frame: ammunition may have left the inventory meanwhile.
        AmmoHave = inv->GetItemNum(ammo);
        if (AmmoHave < 1) {
            reloading = false;
            return;
        }
        n = std::min(n, AmmoHave);
        inv->RemoveItem(ammo, n);
        AmmoHave = inv->GetItemNum(ammo);
    }
    Ammo += std::max(n, 0);
    reloadTimeTmp = world().time();
    // The next step of a round-by-round reload; when it cannot start (no more ammunition)
    // the reload ends here rather than staying set with nothing to finish it.
    if (Ammo >= AmmoMax || !Reload()) reloading = false;
    if (AudioSource* s = audioSource.Get(); s && SoundReloadComplete) s->PlayOneShot(SoundReloadComplete, 1.0f);
}

void FPSWeaponEquipment::SetCollectorSlot(const std::shared_ptr<ItemCollector>& collector) {
    CollectorSlot = collector;
    if (collector && collector->NumTag != -1) Ammo = std::clamp(collector->NumTag, 0, std::max(AmmoMax, 0));
}

void FPSWeaponEquipment::EndAiming(bool scopeHidesWeapon) {
    aiming = false;
    // Through the character, not this item's parents: a weapon being put away has already
    // been taken off its anchor.
    CharacterSystem* c = character.Get();
    if (!c) return;  // not in a character's hands (the catalogue's own copy)
    GameObject& root = c->transform().root().gameObject();
    if (root.IsBeingDestroyed()) return;
    world().SendMessage(root, "EndZoom");
    world().BroadcastMessage(root, "HideWhenScoping", scopeHidesWeapon);
}

void FPSWeaponEquipment::OnDestroy() { EndAiming(false); }

void FPSWeaponEquipment::Update() {
    if (reloading && !ReloadTimedByAnimation() && world().time() - reloadTimeTmp >= ReloadTime) ReloadComplete();
    if (!reloading && Ammo < 1) Reload();
    Hide(true);
    spreadmult = 1.0f;
    if (fpsController && HideWhenZoom && aiming) {
        Hide(false);
        spreadmult = SpreadZoomMult;
    }
    if (!IsVisible) return;
    if (Animator* a = animator.Get()) a->SetInteger("shoot_type", UsingType);
    if (ItemData* ammo = AmmoItem())
        if (CharacterInventory* inv = Inventory(); inv && character) AmmoHave = inv->GetItemNum(ammo);
    if (auto slot = CollectorSlot.lock()) slot->NumTag = Ammo;
    Info = InfinityAmmo ? Localization::Get("infinite") : std::to_string(Ammo) + "/" + std::to_string(AmmoHave);
}

KORVO_COMPONENT(FPSWeaponEquipment, Base<FPSItemEquipment>(), Field("ItemUsed", &FPSWeaponEquipment::ItemUsed),
                Field("InfinityAmmo", &FPSWeaponEquipment::InfinityAmmo), Field("ClipSize", &FPSWeaponEquipment::ClipSize),
                Field("BulletNum", &FPSWeaponEquipment::BulletNum), Field("Ammo", &FPSWeaponEquipment::Ammo),
                Field("AmmoMax", &FPSWeaponEquipment::AmmoMax), Field("AnimationSpeed", &FPSWeaponEquipment::AnimationSpeed),
                Field("OnAnimationEvent", &FPSWeaponEquipment::OnAnimationEvent),
                Field("UsingType", &FPSWeaponEquipment::UsingType), Field("HoldFire", &FPSWeaponEquipment::HoldFire),
                Field("FireRate", &FPSWeaponEquipment::FireRate), Field("Spread", &FPSWeaponEquipment::Spread),
                Field("Damage", &FPSWeaponEquipment::Damage), Field("Force", &FPSWeaponEquipment::Force),
                Field("KickPower", &FPSWeaponEquipment::KickPower), Field("AimPosition", &FPSWeaponEquipment::AimPosition),
                Field("MaxPenetrate", &FPSWeaponEquipment::MaxPenetrate), Field("Distance", &FPSWeaponEquipment::Distance),
                Field("SoundFire", &FPSWeaponEquipment::SoundFire), Field("SoundReload", &FPSWeaponEquipment::SoundReload),
                Field("SoundReloadComplete", &FPSWeaponEquipment::SoundReloadComplete),
                Field("DamageSound", &FPSWeaponEquipment::DamageSound), Field("MuzzleFX", &FPSWeaponEquipment::MuzzleFX),
                Field("MuzzlePoint", &FPSWeaponEquipment::MuzzlePoint), Field("ProjectileFX", &FPSWeaponEquipment::ProjectileFX),
                Field("FOVZoom", &FPSWeaponEquipment::FOVZoom), Field("SpreadZoomMult", &FPSWeaponEquipment::SpreadZoomMult),
                Field("HideWhenZoom", &FPSWeaponEquipment::HideWhenZoom),
                Field("ReloadTime", &FPSWeaponEquipment::ReloadTime), Field("DrawTime", &FPSWeaponEquipment::DrawTime),
                Field("ReloadOnAnimationEvent", &FPSWeaponEquipment::ReloadOnAnimationEvent),
                Message("ReloadComplete", &FPSWeaponEquipment::ReloadComplete),
                Message("OnAction", &FPSWeaponEquipment::OnAction))
