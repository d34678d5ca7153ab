#include "platform/nav/NavMeshAgent.h"

#include <algorithm>

#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {
constexpr float kFollowReach = 1.0f;  // as far from the mesh as NearestPoint below looks
constexpr float kFollowRise = 2.5f;
constexpr float kSameGoal = 0.75f;    // metres a goal may move and keep its path
}  // namespace

bool NavMeshAgent::Join() {
    NavigationWorld& nav = NavigationWorld::Of(world());
    NavCrowd& crowd = nav.Crowd();
    if (generation_ != nav.Generation()) {
        id_ = -1;  // the old crowd is gone with its agents
        generation_ = nav.Generation();
    }
    if (id_ >= 0) return true;
    if (!crowd.Valid()) return false;
    Vector3 on;
    if (!nav.Mesh().NearestPoint(transform().position(), {1.0f, 2.5f, 1.0f}, on)) return false;
    id_ = crowd.AddAgent(on, radius, height, speed);
    if (id_ < 0) return false;
    nav.Register(this);
    crowd.SetAvoidancePriority(id_, avoidancePriority);
    if (hasDestination_) crowd.SetDestination(id_, destination_);
    return true;
}

void NavMeshAgent::Leave() {
    if (id_ < 0) return;
    if (NavigationWorld* nav = NavigationWorld::Find(world())) {
        nav->Unregister(this);
        if (generation_ == nav->Generation()) nav->Crowd().RemoveAgent(id_);
    }
    id_ = -1;
}

bool NavMeshAgent::SetDestination(const Vector3& destination) {
    // The same goal again (callers set it every think or frame): the path being followed, or
    // the one being searched, stays; a new search starts only when the goal moves.
    const bool same = hasDestination_ && Math::SqrMagnitude(destination - destination_) <= kSameGoal * kSameGoal;
    if (!same) destination_ = destination;
    hasDestination_ = true;
    if (!Join()) return false;
    NavCrowd& crowd = NavigationWorld::Of(world()).Crowd();
    if (same && crowd.Heading(id_)) return true;
    destination_ = destination;
    return crowd.SetDestination(id_, destination);
}

void NavMeshAgent::ResetPath() {
    hasDestination_ = false;
    if (id_ >= 0 && generation_ == NavigationWorld::Of(world()).Generation()) NavigationWorld::Of(world()).Crowd().Stop(id_);
}

void NavMeshAgent::SetSpeed(float metresPerSecond) {
    const float s = std::max(0.0f, metresPerSecond);
    if (s == speed) return;
    speed = s;
    if (id_ >= 0 && generation_ == NavigationWorld::Of(world()).Generation()) NavigationWorld::Of(world()).Crowd().SetSpeed(id_, s);
}

void NavMeshAgent::SetAvoidancePriority(int priority) {
    avoidancePriority = std::clamp(priority, 0, 99);
    if (id_ >= 0 && generation_ == NavigationWorld::Of(world()).Generation())
        NavigationWorld::Of(world()).Crowd().SetAvoidancePriority(id_, avoidancePriority);
}

Vector3 NavMeshAgent::desiredVelocity() const {
    NavigationWorld* nav = NavigationWorld::Find(world());
    if (id_ < 0 || !nav || generation_ != nav->Generation()) return Vector3(0);
    return nav->Crowd().DesiredVelocity(id_);
}

bool NavMeshAgent::hasPath() const {
    NavigationWorld* nav = NavigationWorld::Find(world());
    return id_ >= 0 && nav && generation_ == nav->Generation() && nav->Crowd().HasPath(id_);
}

float NavMeshAgent::remainingDistance() const {
    NavigationWorld* nav = NavigationWorld::Find(world());
    if (id_ < 0 || !nav || generation_ != nav->Generation()) return 0.0f;
    return nav->Crowd().RemainingDistance(id_);
}

void NavMeshAgent::SyncToObject() {
    NavigationWorld& nav = NavigationWorld::Of(world());
    if (id_ < 0 || generation_ != nav.Generation()) return;
    // Walking on the mesh the corridor follows the body along the surface; only a body that
    // left it (jumped, fell, was moved) needs the polygon search.
    if (nav.Crowd().Follow(id_, transform().position(), kFollowReach, kFollowRise)) return;
    Vector3 on;
    // Far from the mesh (falling, swimming): leave the crowd until the body is back.
    if (!nav.Mesh().NearestPoint(transform().position(), {1.0f, 2.5f, 1.0f}, on)) {
        Leave();
        return;
    }
    nav.Crowd().SetPosition(id_, on);
}

void NavMeshAgent::OnDisable() { Leave(); }
void NavMeshAgent::OnDestroy() { Leave(); }

KORVO_COMPONENT(NavMeshAgent, Field("speed", &NavMeshAgent::speed), Field("radius", &NavMeshAgent::radius),
                Field("height", &NavMeshAgent::height), Field("avoidancePriority", &NavMeshAgent::avoidancePriority))
