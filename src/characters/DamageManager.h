#pragma once
// The base of every entity that can be hurt and die over the network (characters, vehicles,
// treasure boxes). It holds the hit points, team and owner identity; turns hits into lost hit
// points on the server; announces a death to every peer; hides the entity and puts a dead
// body in its place; and brings the entity back on respawn.
//
// How a hit becomes damage: a source delivers "OnHit" to a hitbox (HitMark), which scales it
// and calls ApplyDamage here; every peer runs ApplyDamage (pain sound), only the server's
// DoApplyDamage lowers HP. The new HP reaches the clients as a synchronized field whose hook
// hides the entity and spawns the dead body the first time HP drops to 0 from a non-zero value.
//
// Rules kept on the server:
//   - HP arithmetic is done wide and clamped to 0..HPmax, never wrapped;
//   - a dead entity (HP 0 or not alive) takes no damage and no healing, so a death counts once;
//   - CmdOnDead is server-only: only DoApplyDamage announces a death;
//   - CmdRespawn comes only from the owner (the session layer checks), only for a dead entity,
//     only with a team the current mode allows, and with spawner -1 or a valid spawn point;
//     for a player's character also only where the match rules allow respawning and once
//     their respawn delay has passed since the death.
//
// Index: fields · synchronized state · network functions · operations · hooks · internals.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "characters/DamagePackage.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/FieldCodec.h"

class AudioClip;
class AudioSource;

class DamageManager : public NetworkBehaviour {
public:
    // ---- Fields (declaration order; the synchronized ones are described below) ----
    bool IsAlive = true;  // written only by SetEnable
    SyncVar<std::uint8_t> HP{this, 0x01, 100, &DamageManager::OnHPChanged};
    std::uint8_t HPmax = 100;  // maximum and respawn hit points
    TemplateRef DeadReplacement;  // the dead body; none: no body
    float DeadReplaceLifeTime = 180.0f;
    bool DestroyOnDead = true;  // destroy the entity 5 s after its death
    std::vector<std::shared_ptr<const AudioClip>> SoundPain;
    Ref<AudioSource> Audiosource;  // found at start; may be absent
    bool dieByLifeTime = false;    // the body lives 3 s (and DeadReplaceLifeTime becomes 3)
    bool spectreThis = false;      // set by the player lifecycle on the local character
    SyncVar<std::uint8_t> Team{this, 0x02, 0};  // 0: no team
    SyncVar<int> NetID{this, 0x04, -1};         // owner's connection id; -1: nobody
    SyncVar<std::string> UserID{this, 0x08};
    SyncVar<std::string> UserName{this, 0x10};
    SyncVar<int> LastHitByID{this, 0x20, -1};   // attacker of the lethal hit
    // Server: the name and weapon of the lethal hit's attacker (AttackScope; "" when the hit came
    // from outside any attack, or the attacker has no name or weapon). Not synchronized.
    std::string KilledBy;
    std::string KilledWith;
    Vector3 directionHit{0};  // direction of the last hit
    std::uint8_t lastHP = 0;  // HP before the last change
    bool alreadyDead = false;  // the body of the current death has been spawned
    bool isQuitting = false;

    static constexpr float kDestroyDelay = 5.0f;  // seconds from death to removal (DestroyOnDead)
    static constexpr float kShortBodyLifeTime = 3.0f;

    // ---- Network functions (declared in the .cpp) ----
    // Server-only: broadcast RpcODead. DoApplyDamage runs it on the lethal hit.
    void CmdOnDead(int killer, int me, std::string killtype);
    // From the owner: HP ← HPmax, Team ← team, broadcast RpcRespawn; refused (logged) unless
    // the entity is dead, the team is allowed and the spawner is -1 or a valid index.
    void CmdRespawn(std::uint8_t team, int spawner);
    // Every client: OnThisThingDead, OnKilled, and removal after 5 s when DestroyOnDead, except
    // for a player's character in a mode with respawning (kept, dead, for its player to bring back).
    void RpcODead(int killer, int me, std::string killtype);
    // Every client: Team ← team, OnRespawn(spawner). The host also writes HP; a remote client
    // leaves HP to the server's synchronized value, whose arrival shows the entity again.
    void RpcRespawn(std::uint8_t team, int spawner);

    // ---- Operations ----
    // The handler of "DirectDamage": ApplyDamage with the package's values.
    virtual void DirectDamage(DamagePackage pack);
    // Any peer: remember the direction, DoApplyDamage, play a pain sound.
    virtual void ApplyDamage(std::uint8_t damage, Vector3 direction, int attackerID, std::uint8_t team);
    // Server only (elsewhere it does nothing): team rule, HP loss, kill credit, death broadcast.
    virtual void DoApplyDamage(std::uint8_t damage, Vector3 direction, int attackerID, std::uint8_t team);
    // Show or hide the entity: its direct children and every renderer of its hierarchy.
    virtual void SetEnable(bool enable);
    // Server only: raise HP by `amount`, at most to HPmax; nothing while the entity is dead.
    // Returns whether HP changed.
    bool Heal(int amount);
    // On the owning client (or the server itself): ask for a respawn; -1 = a random spawner.
    void ReSpawn(std::uint8_t team, int spawner);
    void ReSpawn(int spawner) { ReSpawn(Team.Get(), spawner); }

    // ---- Hooks: an override does its own work, then calls the base ----
    virtual void OnKilled(int killer, int me, const std::string& killtype);
    virtual void OnThisThingDead();
    virtual void OnRespawn(int spawner);  // base: alreadyDead ← false
    virtual void OnDestroyed();           // the networked entity is removed on this peer
    virtual void OnDeadBodySpawned(GameObject* deadbody);

    // Whether the current mode lets an entity respawn with `team`: its own team always, and in
    // a death match (a "DeathMatchMod" in the scene) also the teams 1 and 2.
    bool IsTeamAllowed(std::uint8_t team) const;
    // -1 (a random spawner) or the index of one of the scene's spawn points ("PlayerSpawner").
    bool IsSpawnerValid(int spawner) const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnStartServer() override;
    void OnStartClient() override;
    void OnNetworkDestroy() override;

    // Creates the dead body at the entity's position and copies the living pose into it.
    void SpawnDeadBody();

private:
    double deadSince_ = 0.0;  // when HP last fell to 0 on this peer (the respawn delay counts from it)
    void OnHPChanged(std::uint8_t hp);
    // Writes HP on the server; a server without its own client runs the hook itself.
    void SetHPOnServer(std::uint8_t hp);
    void CopyPose(const Transform& source, Transform& body) const;

    // HP as the hook last applied it on this peer (the field itself is already overwritten
    // when its hook runs), for "the value before this change".
    std::uint8_t hpSeen_ = 100;
};
