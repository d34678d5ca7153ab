/*
 * Supplies the component, its registration and a template that names it, so one process can spawn
 * and decode it. RegisterFuzzTypes has to run before kFuzzCrateTemplate is instantiated, since the
 * template finds the component by its registered name.
 */
#pragma once
// A networked component with fields of every common type (and a movement field, for the
// movement snapshots), for the session fuzz targets.

#include <string>
#include <vector>

#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/ComponentType.h"

class FuzzCrate : public NetworkBehaviour {
public:
    // Every field has its own single bit, 0x01 up to 0x20; a new field needs an unused one, such
    // as 0x40.
    SyncVar<int> Health{this, 0x01, 100};
    SyncVar<std::string> Label{this, 0x02};
    SyncVar<Vector3> Where{this, 0x04};
    SyncVar<std::uint8_t> Team{this, 0x08};
    SyncVar<std::vector<int>> Slots{this, 0x10};
    SyncVar<QuantizedVector3<-100, 100, std::ratio<1, 2>>> Drift{this, 0x20};  // a movement field

    void CmdHit(int damage, std::string by, Vector3 at) {
        Health = Health.Get() - damage;
        Label = by;
        Where = at;
    }
    void RpcEffect(Quaternion q, float f, bool b) {
        lastF = f + (b ? 1.0f : 0.0f) + q.w;
    }
    float lastF = 0;
};

inline void RegisterFuzzTypes() {
    // The static's initialiser runs once per process, so repeated calls do not register the types
    // twice.
    static const bool done = [] {
        RegisterComponentType<FuzzCrate>("FuzzCrate", {Base<NetworkBehaviour>()});
        NetProtocols::Register(typeid(FuzzCrate), {NetCommand(&FuzzCrate::CmdHit, "CmdHit", Accept::FromAnyone),
                                                    NetBroadcast(&FuzzCrate::RpcEffect, "RpcEffect")});
        return true;
    }();
    (void)done;
}

inline const char* kFuzzCrateTemplate =
    R"({"name": "Crate", "components": [{"type": "NetworkIdentity"}, {"type": "FuzzCrate"}]})";
