#pragma once
// A creature: the character core with a melee bite (DoAttack, driven by the AI), which
// stands still for StandAttackDuration after starting an attack, and hunting scores on death.

#include "characters/CharacterSystem.h"

class AnimalCharacter : public CharacterSystem {
public:
    float DamageDirection = 0.5f;     // the bite's cone threshold (dot)
    float Force = 70.0f;              // length of the bite's forward vector
    float StandAttackDuration = 0.5f;  // seconds
    double timeTmp = -1e9;            // start of the last attack animation

    // The bite: an overlap attack from position + DamageOffset along forward × Force.
    void DoAttack();

    void PlayMoveAnimation(float magnitude, float side) override;
    void PlayAttackAnimation(bool attacking, int attacktype) override;
    void SetEnable(bool enable) override;
    void OnThisThingDead() override;

protected:
    void Update() override;
};
