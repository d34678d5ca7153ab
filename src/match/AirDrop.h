#pragma once
// The supply crate a supply plane drops: it falls under its parachute, at most
// MaxDescentSpeed (held in every physics step, so the same at any frame rate), until its
// first solid contact with anything but the plane that dropped it; then the parachute goes and
// the crate falls and rests freely. The first player within DistanceUnpack opens it: ItemNum
// items come out around it (from Item, or any catalogue item when Item is empty). The opened
// crate stays. The server decides everything; clients keep the crate's body kinematic and
// follow its published pose and parachute.
//
// Synchronized fields: positionSync 0x01, rotationSync 0x02, ParachuteShown 0x04.

#include <vector>

#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/FieldCodec.h"

class Rigidbody;

class AirDrop : public NetworkBehaviour {
public:
    // ---- Fields (declaration order) ----
    Ref<GameObject> Parachute;
    std::vector<TemplateRef> Item;  // empty: any catalogue item
    int ItemNum = 3;
    Vector3 Offset{0, 0.1f, 0};
    bool unpackaged = false;
    std::string PlayerTag = "Player";
    float DistanceUnpack = 3.0f;
    Ref<Rigidbody> rig;
    float FloatForce = 10.0f;          // upward push per physics step while the parachute is out
    float MaxDescentSpeed = 5.0f;      // m/s, while the parachute is out
    Ref<GameObject> Dropper;           // the plane: contact with it does not count
    SyncVar<Vector3> positionSync{this, 0x01, Vector3(0)};
    SyncVar<Quaternion> rotationSync{this, 0x02, Math::Identity()};
    SyncVar<bool> ParachuteShown{this, 0x04, true, &AirDrop::OnParachuteShown};

    // Server: releases ItemNum items around the crate.
    void Spawn();
    // The ground straight below `p` (within 1000 m) lifted by Offset; `p` itself without one.
    Vector3 DetectGround(Vector3 p) const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;

private:
    void OnParachuteShown(bool shown);
};
