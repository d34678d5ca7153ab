/*
 * Gathers the networked components of an object and its children once, and answers behaviour
 * indexes and movement fields from that list. On destruction it tells the manager, if there still
 * is one.
 */
#include "platform/net/NetworkIdentity.h"

#include <algorithm>

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

const std::vector<NetworkBehaviour*>& NetworkIdentity::Behaviours() {
    if (!collected_) {
        // The first call fixes both lists, because nothing sets collected_ back to false.
        // Behaviours and their fields must be in place by then, or they get no index.
        behaviours_ = gameObject().GetComponentsInChildren<NetworkBehaviour>(true);
        movementFields_.clear();
        for (NetworkBehaviour* b : behaviours_)
            for (SyncVarBase* v : b->SyncVars())
                if (v->QuantizedComponents() > 0) movementFields_.push_back(v);
        collected_ = true;
    }
    return behaviours_;
}

const std::vector<SyncVarBase*>& NetworkIdentity::MovementFields() {
    // Called for its side effect: it fills movementFields_ if that has not happened yet.
    Behaviours();
    return movementFields_;
}

int NetworkIdentity::IndexOf(const NetworkBehaviour* behaviour) {
    const auto& list = Behaviours();
    auto it = std::find(list.begin(), list.end(), behaviour);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void NetworkIdentity::OnDestroy() {
    if (NetworkManager* manager = NetworkManager::singleton()) manager->OnIdentityDestroyed(*this);
}

KORVO_COMPONENT(NetworkIdentity, Field("ServerOnly", &NetworkIdentity::ServerOnly),
                Field("AlwaysRelevant", &NetworkIdentity::AlwaysRelevant),
                Field("FarRelevant", &NetworkIdentity::FarRelevant))
