/*
 * Keeps a component's synchronized fields, encodes and decodes them, and decides where a call to a
 * network function goes. Fields enter through RegisterSyncVar, and their order drives both writing
 * and reading, so peers need the same fields in the same order. Send and SendTo look a function up
 * with FindFunction, ask RouteFor for a route, then run it here, encode its arguments for
 * Transmit, or both. The side and ownership queries go through the cached identity().
 */
#include "platform/net/NetworkBehaviour.h"

#include <bit>
#include <cstdio>

#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"

NetworkIdentity* NetworkBehaviour::identity() const {
    const std::uint64_t stamp = Transform::HierarchyChangeCount();
    // The cached identity holds only while the hierarchy count stands still, since reparenting can
    // put another NetworkIdentity above this object. A null result does not pass this check, so a
    // component without an identity searches its parents again on each call.
    if (identityStamp_ == stamp)
        if (NetworkIdentity* id = identity_.Get(); id && !id->IsBeingDestroyed()) return id;
    NetworkIdentity* id = gameObject().GetComponentInParent<NetworkIdentity>();
    identity_.Reset(id);
    identityStamp_ = stamp;
    return id;
}

bool NetworkBehaviour::isServer() const {
    NetworkIdentity* id = identity();
    return id && id->isServer;
}
bool NetworkBehaviour::isClient() const {
    NetworkIdentity* id = identity();
    return id && id->isClient;
}
bool NetworkBehaviour::hasAuthority() const {
    NetworkIdentity* id = identity();
    return id && id->hasAuthority;
}
bool NetworkBehaviour::isLocalPlayer() const {
    NetworkIdentity* id = identity();
    return id && id->isLocalPlayer;
}
NetworkId NetworkBehaviour::netId() const {
    NetworkIdentity* id = identity();
    // 0 is the id no live object has, so callers need not test for a missing identity first.
    return id ? id->netId : 0;
}
std::int64_t NetworkBehaviour::connectionToClient() const {
    NetworkIdentity* id = identity();
    return id ? id->connectionToClient : kNoConnection;
}

// Accepts a field only if its bit keeps syncVars_ in rising bit order with no bit shared. A
// refused field is not stored, so it is neither written nor read. After bits 1 and 4, a field with
// bit 2 is refused as too low, and one with 6 because two bits are set.
void NetworkBehaviour::RegisterSyncVar(SyncVarBase* var) {
    const std::uint64_t bit = var->Bit();
    std::string problem;
    if (std::popcount(bit) != 1) problem = "is not a single bit";
    else if (usedBits_ & bit) problem = "is used by an earlier field";
    else if (!syncVars_.empty() && bit < syncVars_.back()->Bit())
        problem = "is below an earlier field's bit (a class's bits come after its base's, in declaration order)";
    if (!problem.empty()) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(bit));
        const std::string text = "Synchronized field " + std::to_string(syncVars_.size() + 1) + " (bit " + hex + ") " + problem;
        Log::ErrorOnce("syncvar:" + text, text + "; the field is not synchronized");
        // Keeps the first problem only; later ones reach the log but not SyncVarProblem().
        if (syncVarProblem_.empty()) syncVarProblem_ = text;
        return;
    }
    usedBits_ |= bit;
    syncVars_.push_back(var);
}

// The mask is worked out on the first call and then kept, so that call must come after the last
// field has registered.
std::uint64_t NetworkBehaviour::MovementBits() const {
    if (!movementKnown_) {
        for (const SyncVarBase* v : syncVars_)
            if (v->QuantizedComponents() > 0) movementBits_ |= v->Bit();
        movementKnown_ = true;
    }
    return movementBits_;
}

// Writes no mask and no count: DeserializeAll relies on its own field list to know what comes
// next.
void NetworkBehaviour::SerializeAll(NetWriter& w) const {
    for (const SyncVarBase* v : syncVars_) v->Write(w);
}

void NetworkBehaviour::SerializeFields(NetWriter& w, std::uint64_t mask) const {
    // The mask leads so that the reader knows which values follow. Mask 5 sends the fields with
    // bits 1 and 4, in that order.
    w.WriteVarU64(mask);
    for (const SyncVarBase* v : syncVars_)
        if (mask & v->Bit()) v->Write(w);
}

bool NetworkBehaviour::DeserializeAll(NetReader& r, const NetLimits& limits) {
    for (SyncVarBase* v : syncVars_) {
        v->Read(r, limits, false);
        if (r.Failed()) return false;
    }
    return true;
}

bool NetworkBehaviour::DeserializeDelta(NetReader& r, const NetLimits& limits) {
    const std::uint64_t mask = r.ReadVarU64("dirty mask");
    if (r.Failed()) return false;
    std::uint64_t known = 0;
    for (const SyncVarBase* v : syncVars_) known |= v->Bit();
    // Values carry no field number, so one belonging to an unknown bit could not be skipped. With
    // known bits 7, mask 9 leaves 8 over and the whole delta is rejected before a field is read.
    if (mask & ~known) {
        r.Fail("dirty mask names fields this object does not have");
        return false;
    }
    for (SyncVarBase* v : syncVars_) {
        if (!(mask & v->Bit())) continue;
        v->Read(r, limits, true);
        if (r.Failed()) return false;
    }
    return true;
}

const NetFunction* NetworkBehaviour::FindFunction(const std::string& key, int& index) const {
    // The index is the function's place in the protocol list of this component's type, and
    // Transmit passes it on in place of the key. An unregistered type gives -1, like an undeclared
    // function.
    index = Type() ? NetProtocols::IndexOf(Type(), key) : -1;
    if (index < 0) {
        Log::ErrorOnce("netfn:" + (Type() ? Type()->name : std::string("?")) + key,
                       "A network function of " + (Type() ? Type()->name : std::string("an unregistered component")) +
                           " was called but is not declared with KORVO_NETWORK");
        return nullptr;
    }
    return NetProtocols::Of(Type())[static_cast<size_t>(index)];
}

// Without an identity both flags are false, so a command is refused as not spawned and the other
// kinds as called on a client.
NetworkBehaviour::Route NetworkBehaviour::RouteFor(const NetFunction& f, std::int64_t targetConnection) const {
    NetworkIdentity* id = identity();
    const bool server = id && id->isServer;
    const bool client = id && id->isClient;
    switch (f.kind) {
        case NetFunctionKind::Command:
            if (f.accept == Accept::ServerOnly) {
                if (server) return Route::RunHere;
                Log::Warning("Command function " + f.name + " is server-only; a client cannot call it.");
                return Route::Refuse;
            }
            if (server && client) {
                // A host's own client: the command runs at once if this client may send it.
                if (f.accept == Accept::FromAnyone || id->connectionToClient == kLocalConnectionId) return Route::RunHere;
                Log::Warning("Command function " + f.name + " called on an object this host does not own.");
                return Route::Refuse;
            }
            if (server) {
                Log::Warning("Command function " + f.name + " called on server.");
                return Route::Refuse;
            }
            if (!client) {
                Log::Warning("Command function " + f.name + " called on an object that is not spawned.");
                return Route::Refuse;
            }
            return Route::SendToServer;
        case NetFunctionKind::Broadcast:
            if (!server) {
                Log::Warning("RPC function " + f.name + " called on client.");
                return Route::Refuse;
            }
            // A host is a client too and runs the call directly as well as sending it; a server
            // without a client only sends.
            return client ? Route::RunHereAndBroadcast : Route::BroadcastOnly;
        case NetFunctionKind::Target:
            if (!server) {
                Log::Warning("TargetRPC function " + f.name + " called on client.");
                return Route::Refuse;
            }
            // On a host, connection 0 is its own client, reached by a direct call with no
            // encoding. A negative target such as kNoConnection names no receiver and is refused.
            if (targetConnection == kLocalConnectionId && client) return Route::RunHere;
            return targetConnection >= 0 ? Route::Target : Route::Refuse;
    }
    return Route::Refuse;
}

void NetworkBehaviour::Transmit(const NetFunction& f, int index, std::int64_t targetConnection, const NetWriter& args) {
    NetworkManager* manager = NetworkManager::singleton();
    if (!manager) return;
    // A broadcast passes kNoConnection whatever target came in, so SendRpc gets a connection id
    // only for Target functions.
    if (f.kind == NetFunctionKind::Command) manager->SendCommand(*this, index, args, f.channel);
    else manager->SendRpc(*this, index, f.kind == NetFunctionKind::Target ? targetConnection : kNoConnection, args, f.channel);
}

KORVO_COMPONENT(NetworkBehaviour, Field("SendInterval", &NetworkBehaviour::SendInterval))
