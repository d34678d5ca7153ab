#pragma once
// The character of a human player: the character core with its animation feed ("Velocity",
// "SideVelocity", "Shoot", "Shoot_Type", "BodyState"), painkiller doses that heal one
// RegetRate per second on the server, no damage before the battle starts, and the death,
// dead-body and respawn handling of a player (scores, saved data, drops, spectator camera).
//
// Pill's dirty bit follows the character core's last one (0x200).

#include <cstdint>

#include "characters/CharacterSystem.h"

class PlayerCharacter : public CharacterSystem {
public:
    SyncVar<std::uint8_t> Pill{this, 0x400, 0};
    std::uint8_t PillMax = 100;
    std::uint8_t RegetRate = 1;

    // ---- Network functions ----
    // Server only (item effects); nothing for a dead character; `num` is clamped to
    // kMaxConsumableAmount.
    void CmdUsepill(std::uint8_t num);
    void CmdUseheal(std::uint8_t num);

    void UsePill(std::uint8_t num);
    void UseHeal(std::uint8_t num);
    // "OnEquipChanged": the animation's "Shoot_Type" ← type.
    void OnEquipChanged(int type);
    // The pill step, once a second on the server.
    void PillStep();

    void PlayMoveAnimation(float magnitude, float side) override;
    void PlayAttackAnimation(bool attacking, int attacktype) override;
    void DoApplyDamage(std::uint8_t damage, Vector3 direction, int attackerID, std::uint8_t team) override;
    void SetEnable(bool enable) override;
    void OnKilled(int killer, int me, const std::string& killtype) override;
    void OnThisThingDead() override;
    void OnDeadBodySpawned(GameObject* body) override;
    void OnRespawn(int spawner) override;
    void OnDestroyed() override;

protected:
    void Start() override;
    void Update() override;
    // Whether the spectator camera follows this character's dead body.
    virtual bool FollowDeadBody() const { return true; }
};
