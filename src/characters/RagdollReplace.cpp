/*
 * Waits until a fallen body lies still and then strips its physics. Start notes the time and picks
 * the part to watch; Update polls that part's speed and ends by destroying its own component.
 */
#include "characters/RagdollReplace.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// Depth-first in child order: a child is tested before its own descendants, and t itself is not
// tested.
GameObject* FirstWithBody(const Transform& t) {
    for (Transform* child : t.children()) {
        if (child->gameObject().GetComponent<Rigidbody>()) return &child->gameObject();
        if (GameObject* found = FirstWithBody(*child)) return found;
    }
    return nullptr;
}

}  // namespace

void RagdollReplace::Start() {
    timeTemp = world().time();
    if (!RootRagdoll) RootRagdoll.Reset(FirstWithBody(transform()));
}

void RagdollReplace::Update() {
    if (world().time() < timeTemp + DisableDelay) return;
    // Without a root, or with a root that has no body, the delay alone decides.
    if (GameObject* root = RootRagdoll.Get())
        if (Rigidbody* body = root->GetComponent<Rigidbody>(); body && Math::SqrMagnitude(body->velocity()) > 0.01f) return;
    for (Rigidbody* body : gameObject().GetComponentsInChildren<Rigidbody>(true)) body->SetIsKinematic(true);
    for (Collider* collider : gameObject().GetComponentsInChildren<Collider>(true)) world().Destroy(collider);
    world().Destroy(this);
}

KORVO_COMPONENT(RagdollReplace, Base<Component>(), Field("DisableDelay", &RagdollReplace::DisableDelay),
                Field("RootRagdoll", &RagdollReplace::RootRagdoll))
