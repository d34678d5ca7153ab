/*
 * Drives a creature on top of the shared character update. PlayAttackAnimation stops its movement
 * and notes the time, and Update restores it later. On death it reports to the match rules and
 * drops its items before the base class finishes.
 */
#include "characters/AnimalCharacter.h"

#include "characters/CharacterRequests.h"
#include "core/Korvo.h"
#include "platform/anim/Animator.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void AnimalCharacter::Update() {
    // Runs before CharacterUpdate so that the restored multiplier applies in the same frame. An
    // attack begun at 12.0 with a duration of 0.5 holds the creature until the time is past 12.5.
    if (world().time() > timeTmp + StandAttackDuration) spdMovAtkMult = 1.0f;
    CharacterUpdate();
}

void AnimalCharacter::DoAttack() {
    DoOverlapDamage(transform().position() + DamageOffset, transform().forward() * Force, Damage, DamageLength,
                    DamageDirection, NetID.Get(), Team.Get());
}

void AnimalCharacter::PlayMoveAnimation(float magnitude, float) {
    if (Animator* a = animator.Get()) a->SetInteger("StateAnimation", magnitude > 0.4f ? 1 : 0);
}

void AnimalCharacter::PlayAttackAnimation(bool attacking, int) {
    Animator* a = animator.Get();
    if (!a || !attacking) return;
    a->SetTrigger("Attacking");
    spdMovAtkMult = 0.0f;
    // Another attack during the standstill restarts the wait.
    timeTmp = world().time();
}

void AnimalCharacter::SetEnable(bool enable) {
    SwitchCharacterComponents(enable);
    DamageManager::SetEnable(enable);
}

void AnimalCharacter::OnThisThingDead() {
    if (NetID.Get() != -1) RemoveCharacterData();
    if (GameObject* rules = Korvo::NetworkGameplay().Object()) {
        world().SendMessage(*rules, "AddDead", ScoreEvent{NetID.Get(), -1, 1});
        // A creature whose last hit carries its own id counts as dead but earns nobody a score.
        if (LastHitByID.Get() != NetID.Get()) world().SendMessage(*rules, "AddScore", ScoreEvent{LastHitByID.Get(), -1, 1});
    }
    if (isServer()) InvokeHandler(FindComponentByTypeName(gameObject(), "ItemDropAfterDead"), "DropItem");
    DamageManager::OnThisThingDead();
}

KORVO_COMPONENT(AnimalCharacter, Base<CharacterSystem>(), Field("DamageDirection", &AnimalCharacter::DamageDirection),
                Field("Force", &AnimalCharacter::Force), Field("StandAttackDuration", &AnimalCharacter::StandAttackDuration),
                Message("DoAttack", &AnimalCharacter::DoAttack))
KORVO_NETWORK(AnimalCharacter)
