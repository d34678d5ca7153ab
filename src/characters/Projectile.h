#pragma once
// A thrown, networked object such as a grenade. The server creates it at a throw and physics
// carries it; every machine ends its own copy when its fuse (Duration) runs out, or earlier
// when the server's removal arrives, and leaves a local copy of Spawn (the explosion) behind,
// credited to the projectile's owner.

#include <string>

#include "characters/DamageBase.h"
#include "platform/scene/FieldCodec.h"

class Projectile : public DamageBase {
public:
    float Duration = 3.0f;  // fuse, seconds from start to removal
    TemplateRef Spawn;      // left behind at removal
    double timeTemp = 0.0;  // time of start
    bool isQuitting = false;

    // Removes the projectile from the network (on the server: from every client too) and
    // destroys it here.
    void OnDead();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    bool ended_ = false;
};
