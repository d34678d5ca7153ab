#include "platform/net/SyncVar.h"

#include "platform/net/NetworkBehaviour.h"

SyncVarBase::SyncVarBase(NetworkBehaviour* owner, std::uint64_t bit) : owner_(owner), bit_(bit) {
    owner->RegisterSyncVar(this);
}

void SyncVarBase::MarkChanged() { owner_->SetDirtyBit(bit_); }

bool SyncVarBase::ShouldRunHook() const {
    // Before spawning (set up by the server before Spawn) a hook would run on half-made
    // state; afterwards it runs where a client shares the server's objects: on a host.
    return owner_->isServer() && owner_->isClient();
}
