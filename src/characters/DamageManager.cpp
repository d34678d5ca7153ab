#include "characters/DamageManager.h"

#include <algorithm>

#include "characters/AttackScope.h"
#include "core/Korvo.h"
#include "match/NetworkGameplayManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

std::uint8_t ClampHP(int value, int max) { return static_cast<std::uint8_t>(std::clamp(value, 0, std::max(0, max))); }

// Scene components of Parts built later, found by their registered names: until such a type
// exists (or while the scene has none) the lookup finds nothing.
size_t CountInScene(World& world, const char* typeName) {
    const ComponentType* type = ComponentTypes::Find(typeName);
    return type ? world.FindComponentsOfType(*type).size() : 0;
}

}  // namespace

// Templates may set the starting hit points ("HP": 250) before the entity is spawned.
static bool ReadValue(const Json& j, SyncVar<std::uint8_t>& out, DataContext& c) {
    std::uint8_t value = 0;
    if (!ReadValue(j, value, c)) return false;
    out.Set(value);
    return true;
}

// ============================================================================
// Lifecycle
// ============================================================================

void DamageManager::Awake() { hpSeen_ = HP.Get(); }

void DamageManager::Start() { Audiosource.Reset(GetComponent<AudioSource>()); }

void DamageManager::Update() {
    if (HP.Get() > HPmax) {
        if (isServer()) SetHPOnServer(HPmax);
        else HP = HPmax;
    }
}

void DamageManager::OnApplicationQuit() { isQuitting = true; }

void DamageManager::OnStartServer() { hpSeen_ = HP.Get(); }

void DamageManager::OnStartClient() {
    // A client that meets the entity while it is dead sees it hidden, without a body.
    hpSeen_ = HP.Get();
    if (HP.Get() == 0) SetEnable(false);
}

void DamageManager::OnNetworkDestroy() {
    if (!isQuitting) OnDestroyed();
}

// ============================================================================
// Damage
// ============================================================================

void DamageManager::DirectDamage(DamagePackage pack) { ApplyDamage(pack.Damage, pack.Direction, pack.ID, pack.Team); }

void DamageManager::ApplyDamage(std::uint8_t damage, Vector3 direction, int attackerID, std::uint8_t team) {
    directionHit = direction;
    DoApplyDamage(damage, direction, attackerID, team);
    AudioSource* source = Audiosource.Get();
    if (source && !SoundPain.empty()) {
        const int index = Random::Range(0, static_cast<int>(SoundPain.size()));
        if (const auto& clip = SoundPain[static_cast<size_t>(index)]) source->PlayOneShot(clip, 1.0f);
    }
}

void DamageManager::DoApplyDamage(std::uint8_t damage, Vector3 direction, int attackerID, std::uint8_t team) {
    if (!isServer()) return;
    directionHit = direction;
    lastHP = HP.Get();
    if (team != 0 && team == Team.Get()) return;  // same team; team 0 is never blocked
    if (HP.Get() == 0 || !IsAlive) return;         // the dead take no damage: one death, one count
    const std::uint8_t left = ClampHP(static_cast<int>(HP.Get()) - static_cast<int>(damage), 255);
    SetHPOnServer(left);
    if (left != 0) return;
    LastHitByID = attackerID;
    const AttackScope* attack = AttackScope::Current();
    KilledBy = attack ? attack->Attacker() : std::string();
    KilledWith = attack ? attack->Weapon() : std::string();
    Send(&DamageManager::CmdOnDead, LastHitByID.Get(), NetID.Get(), std::string("Kill"));
}

bool DamageManager::Heal(int amount) {
    if (!isServer() || amount <= 0) return false;
    if (HP.Get() == 0 || !IsAlive) return false;
    const std::uint8_t raised = ClampHP(static_cast<int>(HP.Get()) + amount, HPmax);
    if (raised <= HP.Get()) return false;
    SetHPOnServer(raised);
    return true;
}

void DamageManager::SetHPOnServer(std::uint8_t hp) {
    const bool changed = HP.Get() != hp;
    HP = hp;  // a host runs the hook inside the setter
    if (changed && !isClient()) OnHPChanged(hp);
}

// ============================================================================
// Death and dead body
// ============================================================================

void DamageManager::OnHPChanged(std::uint8_t hp) {
    const std::uint8_t before = hpSeen_;
    hpSeen_ = hp;
    if (hp == 0 && before != 0) deadSince_ = world().time();
    if (hp == 0) SetEnable(false);
    else if (hp >= HPmax && !IsAlive) SetEnable(true);
    if (!IsAlive && before != 0 && !alreadyDead) {
        SpawnDeadBody();
        alreadyDead = true;
    }
    lastHP = before;
}

void DamageManager::SetEnable(bool enable) {
    IsAlive = enable;
    for (Transform* child : std::vector<Transform*>(transform().children())) child->gameObject().SetActive(enable);
    for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>(true)) r->SetEnabled(enable);
    for (LineRenderer* r : gameObject().GetComponentsInChildren<LineRenderer>(true)) r->SetEnabled(enable);
}

void DamageManager::SpawnDeadBody() {
    if (isQuitting || DeadReplacement.empty()) return;
    GameObject* body = world().Instantiate(DeadReplacement, transform().position(), Math::Identity());
    if (!body) return;
    OnDeadBodySpawned(body);
    CopyPose(transform(), body->transform());
    if (dieByLifeTime) DeadReplaceLifeTime = kShortBodyLifeTime;
    world().Destroy(body, DeadReplaceLifeTime);
}

void DamageManager::CopyPose(const Transform& source, Transform& body) const {
    body.SetPositionAndRotation(source.position(), source.rotation());
    if (Rigidbody* rb = body.gameObject().GetComponent<Rigidbody>()) rb->AddForce(directionHit * 5.0f, ForceMode::VelocityChange);
    for (Transform* bodyChild : body.children()) {
        for (Transform* sourceChild : source.children()) {
            if (sourceChild->gameObject().name() != bodyChild->gameObject().name()) continue;
            CopyPose(*sourceChild, *bodyChild);
            break;
        }
    }
}

void DamageManager::CmdOnDead(int killer, int me, std::string killtype) {
    Send(&DamageManager::RpcODead, killer, me, killtype);
    // A dedicated server has no client to run the broadcast, yet its match rules must
    // hear of the death (rank, score) and it must remove the entity: run it here too.
    if (isServer() && !isClient()) RpcODead(killer, me, killtype);
}

void DamageManager::RpcODead(int killer, int me, std::string killtype) {
    OnThisThingDead();
    OnKilled(killer, me, killtype);
    // A player's character in a mode with respawning stays, dead and hidden, for its player
    // to bring back: removed, the player would have nothing left to respawn.
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    const bool keptForRespawn = NetID.Get() != -1 && rules && rules->RespawnAllowed;
    if (DestroyOnDead && !keptForRespawn) world().Destroy(&gameObject(), kDestroyDelay);
}

// ============================================================================
// Respawn
// ============================================================================

bool DamageManager::IsTeamAllowed(std::uint8_t team) const {
    if (team == Team.Get()) return true;
    // The match rules say which teams their mode offers; without rules, the team scene's
    // death-match component offers teams 1 and 2.
    if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get()) return rules->OffersTeam(team);
    return (team == 1 || team == 2) && CountInScene(world(), "DeathMatchMod") > 0;
}

bool DamageManager::IsSpawnerValid(int spawner) const {
    if (spawner == -1) return true;
    return spawner >= 0 && static_cast<size_t>(spawner) < CountInScene(world(), "PlayerSpawner");
}

void DamageManager::ReSpawn(std::uint8_t team, int spawner) {
    if (isServer()) CmdRespawn(team, spawner);  // the server may respawn any entity itself
    else Send(&DamageManager::CmdRespawn, team, spawner);
}

void DamageManager::CmdRespawn(std::uint8_t team, int spawner) {
    if (!isServer()) return;
    const std::string who = "\"" + gameObject().name() + "\" (net id " + std::to_string(netId()) + ")";
    if (HP.Get() != 0) {
        Log::Warning("CmdRespawn refused for " + who + ": it is alive");
        return;
    }
    if (!IsTeamAllowed(team)) {
        Log::Warning("CmdRespawn refused for " + who + ": team " + std::to_string(team) + " is not allowed");
        return;
    }
    // A player's character comes back only where and when the mode lets it.
    if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get(); rules && NetID.Get() != -1) {
        if (!rules->RespawnAllowed) {
            Log::Warning("CmdRespawn refused for " + who + ": this mode has no respawn");
            return;
        }
        if (!rules->MayRespawn(deadSince_, world().time())) {
            Log::Warning("CmdRespawn refused for " + who + ": the respawn delay has not passed");
            return;
        }
    }
    if (!IsSpawnerValid(spawner)) {
        Log::Warning("CmdRespawn refused for " + who + ": no spawn point " + std::to_string(spawner));
        return;
    }
    // A player's side and spawn point are the server's to decide: the team is kept unless the
    // one asked for has no more players than the player's own (so nobody stacks a side), and
    // the spawn point is the team's, whatever point the client named.
    if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get(); rules && NetID.Get() != -1) {
        const std::uint8_t own = Team.Get();
        if (own != 0 && team != own) {
            int onTarget = 0, onOwn = 0;
            for (DamageManager* other : world().FindObjectsOfType<DamageManager>(true)) {
                if (other == this || other->NetID.Get() == -1) continue;
                if (other->Team.Get() == team) ++onTarget;
                if (other->Team.Get() == own) ++onOwn;
            }
            if (onTarget > onOwn) {
                Log::Info("CmdRespawn for " + who + ": team " + std::to_string(team) + " has more players than team " +
                          std::to_string(own) + "; it stays on team " + std::to_string(own));
                team = own;
            }
        }
        const auto at = std::find(rules->Teams.begin(), rules->Teams.end(), team);
        const int index = at == rules->Teams.end() ? -1 : static_cast<int>(at - rules->Teams.begin());
        spawner = team != 0 && IsSpawnerValid(index) ? index : -1;
    }
    SetHPOnServer(HPmax);
    Team = team;
    Send(&DamageManager::RpcRespawn, team, spawner);
    if (!isClient()) RpcRespawn(team, spawner);  // a dedicated server runs it itself (see CmdOnDead)
}

void DamageManager::RpcRespawn(std::uint8_t team, int spawner) {
    if (isServer()) SetHPOnServer(HPmax);
    Team = team;
    OnRespawn(spawner);
}

// ============================================================================
// Hooks
// ============================================================================

void DamageManager::OnKilled(int, int, const std::string&) {}
void DamageManager::OnThisThingDead() {}
void DamageManager::OnRespawn(int) { alreadyDead = false; }
void DamageManager::OnDestroyed() {}
void DamageManager::OnDeadBodySpawned(GameObject*) {}

KORVO_COMPONENT(DamageManager, Base<NetworkBehaviour>(), Field("HP", &DamageManager::HP),
                Field("HPmax", &DamageManager::HPmax), Field("DeadReplacement", &DamageManager::DeadReplacement),
                Field("DeadReplaceLifeTime", &DamageManager::DeadReplaceLifeTime),
                Field("DestroyOnDead", &DamageManager::DestroyOnDead), Field("SoundPain", &DamageManager::SoundPain),
                Field("dieByLifeTime", &DamageManager::dieByLifeTime), Message("DirectDamage", &DamageManager::DirectDamage))
KORVO_NETWORK(DamageManager, NetCommand(&DamageManager::CmdOnDead, "CmdOnDead", Accept::ServerOnly),
              NetCommand(&DamageManager::CmdRespawn, "CmdRespawn", Accept::FromOwner),
              NetBroadcast(&DamageManager::RpcODead, "RpcODead"), NetBroadcast(&DamageManager::RpcRespawn, "RpcRespawn"))
