#pragma once
// Base of every networked component. Its synchronized fields (SyncVar members, declared
// in order) reach every client that has the object: the full state when the object enters
// the client's interest, then the changed fields (dirty mask first) at most once per
// SendInterval; movement fields (quantized types) travel in the session's movement
// snapshots instead. Its network functions are declared with KORVO_NETWORK beside the
// class and called through Send:
//
//   Send(&DamageManager::CmdRespawn, team, spawner);   // owner -> server (runs at once on a host)
//   Send(&DamageManager::RpcODead, killer, me, type);  // server -> every client that has it
//   SendTo(connection, &DamageManager::TargetRank, 3); // server -> one client

#include <cstdint>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/net/NetProtocol.h"
#include "platform/net/NetTypes.h"
#include "platform/net/SyncVar.h"
#include "platform/scene/Component.h"

class NetworkIdentity;
class NetworkManager;

inline constexpr std::int64_t kNoConnection = -1;

class NetworkBehaviour : public Component {
public:
    // Seconds between two updates of this behaviour's changed fields.
    float SendInterval = 0.1f;
    // Channel of the updates (0 reliable, 1 unreliable sequenced).
    NetChannel SendChannel = NetChannel::Reliable;

    NetworkIdentity* identity() const;
    bool isServer() const;
    bool isClient() const;
    bool hasAuthority() const;
    bool isLocalPlayer() const;
    NetworkId netId() const;
    // On the server: the owning connection, or kNoConnection.
    std::int64_t connectionToClient() const;

    std::uint64_t DirtyBits() const { return dirtyBits_; }
    void SetDirtyBit(std::uint64_t bit) { dirtyBits_ |= bit; }
    void ClearDirtyBits() { dirtyBits_ = 0; }
    double lastSendTime = -1e9;

    // Full state (every field) or delta (dirty mask, then the fields whose bit is set).
    void SerializeAll(NetWriter& w) const;
    void SerializeDirty(NetWriter& w) const { SerializeFields(w, dirtyBits_); }
    // A delta of the fields in `mask` (the mask, then those fields' current values).
    void SerializeFields(NetWriter& w, std::uint64_t mask) const;
    // False (reader failed) on a bad mask or field.
    bool DeserializeAll(NetReader& r, const NetLimits& limits);
    bool DeserializeDelta(NetReader& r, const NetLimits& limits);
    const std::vector<SyncVarBase*>& SyncVars() const { return syncVars_; }
    // The bits of the movement (quantized) fields: they travel in movement snapshots, not
    // in the dirty-mask updates.
    std::uint64_t MovementBits() const;
    // Why a field was refused at registration (empty when every bit was sound).
    const std::string& SyncVarProblem() const { return syncVarProblem_; }

    // Network lifecycle, after the engine's: the object has been spawned on this side.
    virtual void OnStartServer() {}
    virtual void OnStartClient() {}
    virtual void OnStartLocalPlayer() {}
    virtual void OnStartAuthority() {}
    virtual void OnStopAuthority() {}
    virtual void OnNetworkDestroy() {}
    // Client, in OnNetworkDestroy: the copy goes because the object left this client's
    // interest (it lives on at the server), not because it was destroyed.
    bool RemovedOutOfRange() const { return removedOutOfRange_; }

    template <class C, class... P, class... A>
    void Send(void (C::*fn)(P...), A&&... args);
    template <class C, class... P, class... A>
    void SendTo(std::int64_t connection, void (C::*fn)(P...), A&&... args);

private:
    friend class SyncVarBase;
    friend class NetworkIdentity;
    // Checks the field's bit (single, unused, above the ones before) and keeps the field.
    void RegisterSyncVar(SyncVarBase* var);
    // Resolves a call site to its declaration; nullptr (logged once) when undeclared.
    const NetFunction* FindFunction(const std::string& key, int& index) const;
    // Where a call goes: run here, send, both, or refuse (logged).
    enum class Route { Refuse, RunHere, SendToServer, RunHereAndBroadcast, BroadcastOnly, Target };
    Route RouteFor(const NetFunction& f, std::int64_t targetConnection) const;
    void Transmit(const NetFunction& f, int index, std::int64_t targetConnection, const NetWriter& args);

    friend class NetworkManager;
    std::vector<SyncVarBase*> syncVars_;
    std::uint64_t dirtyBits_ = 0;
    // identity() is asked on every isServer/hasAuthority/... call: the answer is kept until
    // the hierarchy changes anywhere (Transform::HierarchyChangeCount) or the identity goes.
    mutable Ref<NetworkIdentity> identity_;
    mutable std::uint64_t identityStamp_ = ~std::uint64_t(0);
    std::uint64_t usedBits_ = 0;
    mutable std::uint64_t movementBits_ = 0;
    mutable bool movementKnown_ = false;  // fields are complete only once the object is made
    std::string syncVarProblem_;
    bool removedOutOfRange_ = false;
};

template <class C, class... P, class... A>
void NetworkBehaviour::Send(void (C::*fn)(P...), A&&... args) {
    int index = -1;
    const NetFunction* f = FindFunction(NetFunctionKey(fn), index);
    if (!f) return;
    const Route route = RouteFor(*f, kNoConnection);
    if (route == Route::Refuse) return;
    if (route == Route::RunHere || route == Route::RunHereAndBroadcast) (static_cast<C*>(this)->*fn)(args...);
    if (route == Route::SendToServer || route == Route::RunHereAndBroadcast || route == Route::BroadcastOnly) {
        NetWriter w;
        (NetWrite(w, static_cast<std::decay_t<P>>(args)), ...);
        Transmit(*f, index, kNoConnection, w);
    }
}

template <class C, class... P, class... A>
void NetworkBehaviour::SendTo(std::int64_t connection, void (C::*fn)(P...), A&&... args) {
    int index = -1;
    const NetFunction* f = FindFunction(NetFunctionKey(fn), index);
    if (!f) return;
    const Route route = RouteFor(*f, connection);
    if (route == Route::RunHere) (static_cast<C*>(this)->*fn)(args...);
    if (route == Route::Target) {
        NetWriter w;
        (NetWrite(w, static_cast<std::decay_t<P>>(args)), ...);
        Transmit(*f, index, connection, w);
    }
}
