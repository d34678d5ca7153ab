/*
 * Keeps a navigation agent near its owner and passes destinations on to the NavMeshAgent found in
 * Start. Until Start has run, or without that component, SetTarget does nothing.
 */
#include "ai/NavAgent.h"

#include "platform/math/Random.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

void NavAgent::Start() {
    navMeshAgent_.Reset(GetComponent<NavMeshAgent>());
    if (NavMeshAgent* agent = navMeshAgent_.Get()) agent->SetAvoidancePriority(Random::Range(0, 100));
    if (MeshRenderer* r = GetComponent<MeshRenderer>()) r->SetEnabled(Show);
}

void NavAgent::Update() {
    GameObject* owner = Owner.Get();
    // Owner must be set before the first Update, or the object is destroyed there. The tolerance
    // of 0.00001 means an owner scaled to exactly zero counts as gone as well.
    if (!owner || owner->IsBeingDestroyed() ||
        Math::Distance(owner->transform().localScale(), Vector3(0.000001f)) < 0.00001f) {
        world().Destroy(&gameObject());
        return;
    }
    if (Math::Distance(transform().position(), owner->transform().position()) >= DistanceLimit)
        transform().SetPosition(owner->transform().position());
}

void NavAgent::SetTarget(Vector3 pos) {
    if (NavMeshAgent* agent = navMeshAgent_.Get()) agent->SetDestination(pos);
}

KORVO_COMPONENT(NavAgent, Field("Owner", &NavAgent::Owner), Field("DistanceLimit", &NavAgent::DistanceLimit),
                Field("Show", &NavAgent::Show))
