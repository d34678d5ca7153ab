/*
 * Adds a player's own behaviour to the character core: animation parameters, pill doses, and the
 * steps around death, respawn and removal. The overrides for those events do their part first and
 * then call the DamageManager version, so scores, drops and placement come before the base
 * handling. The match rules, the player manager and the spectator camera are reached by message or
 * type name, and the step is skipped when one is absent. CmdUsepill fills the Pill counter that
 * PillStep spends.
 */
#include "characters/PlayerCharacter.h"

#include <algorithm>

#include "characters/AttackScope.h"
#include "characters/CharacterRequests.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "platform/anim/Animator.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void PlayerCharacter::Start() {
    DamageManager::Start();
    if (Animator* a = animator.Get()) a->SetInteger("Shoot_Type", AttackType);
    // The timer is set up on every machine; PillStep itself returns at once where this is not the
    // server.
    InvokeRepeating([this] { PillStep(); }, 1.0f, 1.0f);
}

void PlayerCharacter::Update() {
    Animator* a = animator.Get();
    if (!a) return;
    // The animation feed, where somebody watches it (not on a dedicated server).
    if (const NetworkIdentity* id = identity(); !id || !id->isServer || id->isClient) a->SetInteger("BodyState", MovementIndex.Get());
    CharacterUpdate();
}

// Item effects on the server (see the network declaration below).
void PlayerCharacter::UsePill(std::uint8_t num) {
    if (isServer()) CmdUsepill(num);
    else Send(&PlayerCharacter::CmdUsepill, num);
}
void PlayerCharacter::UseHeal(std::uint8_t num) {
    if (isServer()) CmdUseheal(num);
    else Send(&PlayerCharacter::CmdUseheal, num);
}

void PlayerCharacter::CmdUsepill(std::uint8_t num) {
    if (!IsAlive || HP.Get() == 0) return;
    const int amount = std::min<int>(num, kMaxConsumableAmount);
    // The sum is made in int, so it cannot wrap before the cap is applied: 90 doses plus an amount
    // of 20 with PillMax 100 gives 100, and the 10 above the cap are lost.
    Pill = static_cast<std::uint8_t>(std::min<int>(Pill.Get() + amount, PillMax));
}

void PlayerCharacter::CmdUseheal(std::uint8_t num) {
    if (!IsAlive || HP.Get() == 0) return;
    Heal(std::min<int>(num, kMaxConsumableAmount));
}

void PlayerCharacter::PillStep() {
    if (!isServer() || Pill.Get() == 0) return;
    // Pill counts the seconds left. With Pill 5, RegetRate 2 and health below HPmax throughout,
    // Heal(2) runs five times before the zero check stops it.
    if (HP.Get() < HPmax) Heal(RegetRate);
    Pill = static_cast<std::uint8_t>(Pill.Get() - 1);  // a dose is spent even at full health
}

void PlayerCharacter::OnEquipChanged(int type) {
    if (Animator* a = animator.Get()) a->SetInteger("Shoot_Type", type);
}

void PlayerCharacter::PlayMoveAnimation(float magnitude, float side) {
    if (Animator* a = animator.Get()) {
        a->SetFloat("Velocity", magnitude);
        a->SetFloat("SideVelocity", side);
    }
}

void PlayerCharacter::PlayAttackAnimation(bool attacking, int attacktype) {
    if (Animator* a = animator.Get()) {
        if (attacking) a->SetTrigger("Shoot");
        a->SetInteger("Shoot_Type", attacktype);
    }
}

void PlayerCharacter::DoApplyDamage(std::uint8_t damage, Vector3 direction, int attackerID, std::uint8_t team) {
    GameManager* game = Korvo::gameManager().Get();
    // Without a game manager damage is let through; with one it is dropped until IsBattleStart is
    // set.
    if (!game || game->IsBattleStart) DamageManager::DoApplyDamage(damage, direction, attackerID, team);
}

void PlayerCharacter::SetEnable(bool enable) {
    SwitchCharacterComponents(enable);
    DamageManager::SetEnable(enable);
}

void PlayerCharacter::OnKilled(int killer, int me, const std::string& killtype) {
    if (GameObject* rules = Korvo::NetworkGameplay().Object()) {
        // A NetID of -1 means the character has no player id: it sends no "PlayerKilled", and the
        // score event carries its name instead. Such a character killed by player 4 gives killer
        // 4, victim -1 and VictimName set to its UserName.
        if (NetID.Get() != -1) world().SendMessage(*rules, "PlayerKilled", ScoreEvent{connectionToClient(), NetID.Get(), 0});
        ScoreEvent kill{killer, NetID.Get(), 1};
        // An opponent has no player id: it goes by its name (the zone is no opponent).
        if (killer == -1 && KilledBy != AttackScope::kZone) kill.KillerName = KilledBy;
        if (NetID.Get() == -1) kill.VictimName = UserName.Get();
        world().SendMessage(*rules, "UpdateScore", kill);
    }
    DamageManager::OnKilled(killer, me, killtype);
}

void PlayerCharacter::OnThisThingDead() {
    if (NetID.Get() != -1) RemoveCharacterData();
    // Both droppers are found by type name, so this code does not depend on their headers. The
    // first runs wherever this method is called, the second only on the server.
    InvokeHandler(FindComponentByTypeName(gameObject(), "CharacterItemDroper"), "DropItem");
    if (isServer()) InvokeHandler(FindComponentByTypeName(gameObject(), "ItemDropAfterDead"), "DropItem");
    DamageManager::OnThisThingDead();
}

void PlayerCharacter::OnDeadBodySpawned(GameObject* body) {
    if (body && FollowDeadBody())
        if (const ComponentType* type = ComponentTypes::Find("SpectreCamera")) {
            // Only the first camera found is told to look at the body.
            auto cameras = world().FindComponentsOfType(*type);
            if (!cameras.empty()) InvokeHandler(cameras.front(), "LookingAtObject", body);
        }
    DamageManager::OnDeadBodySpawned(body);
}

void PlayerCharacter::OnRespawn(int spawner) {
    // The owner moves itself to the spawn point the server chose; the server places its own
    // copy there too rather than waiting for the owner's word.
    if (IsLocalControl() || isServer())
        if (GameObject* players = Korvo::playerManager().Object()) {
            SpawnPointQuery query;
            query.Spawner = spawner;
            world().SendMessage(*players, "FindASpawnPoint", query);
            // The query is passed to be filled in: the answer must be written before SendMessage
            // returns, because it is read right here. If Found stays false, the character keeps
            // its current position.
            if (query.Found) transform().SetPositionAndRotation(query.Position, query.Rotation);
        }
    // Sent after the move, so receivers already see the new position.
    world().SendMessage(gameObject(), "Respawn");
    if (auto* items = dynamic_cast<CharacterInventory*>(inventory.Get())) items->SetupStarterItem();
    DamageManager::OnRespawn(spawner);
}

void PlayerCharacter::OnDestroyed() {
    if (isServer() && NetID.Get() != -1)
        if (GameObject* rules = Korvo::NetworkGameplay().Object()) world().SendMessage(*rules, "RemovePlayer", NetID.Get());
    DamageManager::OnDestroyed();
}

KORVO_COMPONENT(PlayerCharacter, Base<CharacterSystem>(), Field("PillMax", &PlayerCharacter::PillMax),
                Field("RegetRate", &PlayerCharacter::RegetRate), Message("OnEquipChanged", &PlayerCharacter::OnEquipChanged))
// A client cannot heal itself by naming an amount: it uses an item (CharacterInventory::
// CmdUseItem), whose effect runs these on the server.
KORVO_NETWORK(PlayerCharacter, NetCommand(&PlayerCharacter::CmdUsepill, "CmdUsepill", Accept::ServerOnly),
              NetCommand(&PlayerCharacter::CmdUseheal, "CmdUseheal", Accept::ServerOnly))
