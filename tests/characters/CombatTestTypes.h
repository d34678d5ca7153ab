#pragma once
// Components that record what the combat code delivers, for the characters tests.

#include <string>
#include <vector>

#include "characters/ArmorSlot.h"
#include "characters/DamageManager.h"
#include "characters/DamagePackage.h"
#include "platform/scene/Component.h"

// A damageable entity that records its hooks.
class RecordingDamage : public DamageManager {
public:
    struct Kill {
        int killer;
        int me;
        std::string type;
    };
    std::vector<Kill> kills;
    int deadCalls = 0;
    std::vector<int> respawns;
    int destroyedCalls = 0;
    std::vector<Ref<GameObject>> bodies;

    void OnKilled(int killer, int me, const std::string& killtype) override {
        kills.push_back({killer, me, killtype});
        DamageManager::OnKilled(killer, me, killtype);
    }
    void OnThisThingDead() override {
        ++deadCalls;
        DamageManager::OnThisThingDead();
    }
    void OnRespawn(int spawner) override {
        respawns.push_back(spawner);
        DamageManager::OnRespawn(spawner);
    }
    void OnDestroyed() override {
        ++destroyedCalls;
        DamageManager::OnDestroyed();
    }
    void OnDeadBodySpawned(GameObject* body) override {
        bodies.emplace_back(body);
        DamageManager::OnDeadBodySpawned(body);
    }
};

// Records every named message the combat code sends to its object.
class HitRecorder : public Component {
public:
    std::vector<DamagePackage> hits;
    std::vector<DamagePackage> testHits;
    int infos = 0;
    std::vector<GameObject*> pickups;
    std::vector<GameObject*> localPickups;

    void OnHit(const DamagePackage& pack) { hits.push_back(pack); }
    void OnHitTest(const DamagePackage& pack) { testHits.push_back(pack); }
    void GetInfo() { ++infos; }
    void Pickup(GameObject* character) { pickups.push_back(character); }
    void PickupLocal(GameObject* character) { localPickups.push_back(character); }
};

// An equip slot with a settable worn item.
class TestArmorSlot : public ArmorSlot {
public:
    bool Worn = false;
    float Value = 0.0f;
    bool EquippedArmor(float& armor) const override {
        if (Worn) armor = Value;
        return Worn;
    }
};

// Counts the player manager's hit confirmations.
class HitConfirmCounter : public Component {
public:
    int confirmations = 0;
    void HitConfirm() { ++confirmations; }
};
