#pragma once
// Marks an object as networked: its network id (1 and up; 0 is never a live object),
// where it comes from (a registered template, or an object of the scene), who owns it,
// and on which sides it lives. Its NetworkBehaviours are those of the object and its
// children, in depth-first order, the same on every peer.
//
// Interest: with interest management on, a client has the objects near its player object
// (and its viewpoint), those it owns, and the always-relevant ones; objects marked
// FarRelevant (characters) are also kept out to the far radius, updated at the far rate.
// A networked object that carries another relevant networked object below it in the
// hierarchy (a vehicle with a passenger) is relevant with it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/NetTypes.h"
#include "platform/scene/Component.h"

class NetworkBehaviour;
class SyncVarBase;

class NetworkIdentity : public Component {
public:
    NetworkId netId = 0;
    std::string assetId;         // template name, for objects spawned from a template
    std::uint32_t sceneId = 0;   // for objects of the scene: their order in the scene, from 1
    bool ServerOnly = false;     // never spawned on clients
    bool AlwaysRelevant = false;  // on every client whatever its distance (match rules, registry, zone)
    bool FarRelevant = false;     // seen to the far radius at the far rate (characters)
    std::int64_t connectionToClient = -1;  // server: the owner, or -1
    bool isServer = false;
    bool isClient = false;
    bool hasAuthority = false;   // client: this client owns the object
    bool isLocalPlayer = false;  // client: the player object of this client
    // Client: set before the copy is removed because it left this client's interest (the
    // object lives on at the server); its behaviours answer RemovedOutOfRange() then.
    bool removedOutOfRange = false;
    // Server: the remote connections that have this object (the host's own never counts).
    std::vector<ConnectionId> observers;

    const std::vector<NetworkBehaviour*>& Behaviours();
    int IndexOf(const NetworkBehaviour* behaviour);
    // The movement (quantized) fields of its behaviours, in order: what movement snapshots carry.
    const std::vector<SyncVarBase*>& MovementFields();

protected:
    void OnDestroy() override;

private:
    std::vector<NetworkBehaviour*> behaviours_;
    std::vector<SyncVarBase*> movementFields_;
    bool collected_ = false;
};
