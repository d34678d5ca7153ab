/*
 * Ends a thrown object when its fuse runs out and leaves a copy of a template in its place. Update
 * leads to OnDead, which picks the networked or the local destruction. The spawning sits in
 * OnDestroy, so a removal that did not come through OnDead leaves the copy behind too.
 */
#include "characters/Projectile.h"

#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void Projectile::Start() { timeTemp = Time::time(); }

void Projectile::Update() {
    if (Time::time() >= timeTemp + Duration) OnDead();
}

void Projectile::OnDead() {
    // A repeated call does nothing, so at most one removal is requested here.
    if (ended_) return;
    ended_ = true;
    NetworkManager* manager = NetworkManager::singleton();
    if (manager && isServer()) manager->DestroyNetworked(&gameObject());
    else world().Destroy(&gameObject());
}

void Projectile::OnDestroy() {
    // Destruction outside a frame is a scene unload or the world's teardown: nothing is left
    // behind then, like during shutdown.
    if (isQuitting || Spawn.empty() || !world().InFrame()) return;
    GameObject* spawned = world().Instantiate(Spawn, transform().position(), transform().rotation());
    if (!spawned) return;
    if (DamageBase* source = spawned->GetComponent<DamageBase>()) {
        source->OwnerID = OwnerID.Get();
        source->OwnerTeam = OwnerTeam.Get();
    }
}

void Projectile::OnApplicationQuit() { isQuitting = true; }

KORVO_COMPONENT(Projectile, Base<DamageBase>(), Field("Duration", &Projectile::Duration), Field("Spawn", &Projectile::Spawn))
