/*
 * Wraps a DetourCrowd so that callers handle agents by integer id. Ids are slot numbers in the
 * crowd, and the per-agent methods go through Agent(), which turns a bad or freed id into null, so
 * such calls do nothing or return false or zero. SetDestination only files a request; Update does
 * the path search and the steering, after which the velocity and distance getters have something
 * new to report. SetPosition and Follow feed the real position of a self-moving body back in
 * between updates.
 */
#include "platform/nav/NavCrowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshData.h"

struct NavCrowdData {
    dtCrowd* crowd = nullptr;
    // Borrowed: the crowd also walks the Detour mesh inside it, so the NavMesh must outlive this
    // object and must not be rebuilt under it.
    const NavMeshData* mesh = nullptr;
    ~NavCrowdData() {
        if (crowd) dtFreeCrowd(crowd);
    }
};

namespace {
// Half sizes of the search box for a destination: up to 2 m to each side and 4 m up or down.
const float kExtents[3] = {2.0f, 4.0f, 2.0f};

dtCrowdAgentParams Params(float radius, float height, float speed) {
    dtCrowdAgentParams p;
    // Zeroing also leaves queryFilterType at 0, the filter the constructor sets up.
    std::memset(&p, 0, sizeof(p));
    p.radius = radius;
    p.height = height;
    p.maxAcceleration = 20.0f;
    p.maxSpeed = speed;
    // The ranges scale with the body: a radius of 0.3 looks 3.6 m around for neighbours and 9 m
    // ahead for shortcuts.
    p.collisionQueryRange = radius * 12.0f;
    p.pathOptimizationRange = radius * 30.0f;
    p.separationWeight = 1.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 1;
    return p;
}
}  // namespace

NavCrowd::NavCrowd(const NavMesh& mesh, int maxAgents, float maxAgentRadius) : data_(std::make_unique<NavCrowdData>()) {
    if (!mesh.Valid()) return;
    data_->mesh = &mesh.data();
    data_->crowd = dtAllocCrowd();
    if (!data_->crowd || !data_->crowd->init(std::max(1, maxAgents), maxAgentRadius, mesh.data().mesh)) {
        if (data_->crowd) dtFreeCrowd(data_->crowd);
        // A null crowd is what Valid() tests, and it keeps the destructor from freeing the crowd a
        // second time.
        data_->crowd = nullptr;
        return;
    }
    // Agents must accept the same polygon flags as the mesh's own queries, or the crowd and
    // NavMesh::FindPath would disagree on where one can walk.
    data_->crowd->getEditableFilter(0)->setIncludeFlags(mesh.data().filter.getIncludeFlags());
    // Two avoidance qualities: 0 coarse (low priority agents), 1 finer.
    dtObstacleAvoidanceParams q = *data_->crowd->getObstacleAvoidanceParams(0);
    q.velBias = 0.5f;
    q.adaptiveDivs = 5;
    q.adaptiveRings = 2;
    q.adaptiveDepth = 1;
    data_->crowd->setObstacleAvoidanceParams(0, &q);
    q.adaptiveDepth = 2;
    data_->crowd->setObstacleAvoidanceParams(1, &q);
}

// Defined here because unique_ptr needs the complete NavCrowdData to delete it.
NavCrowd::~NavCrowd() = default;

bool NavCrowd::Valid() const { return data_->crowd != nullptr; }

namespace {
dtCrowdAgent* Agent(dtCrowd* crowd, int id) {
    // getAgentCount() is the number of slots, not of live agents, so it bounds the id and the
    // active flag decides the rest.
    if (!crowd || id < 0 || id >= crowd->getAgentCount()) return nullptr;
    dtCrowdAgent* a = crowd->getEditableAgent(id);
    return a && a->active ? a : nullptr;
}
}  // namespace

int NavCrowd::AddAgent(const Vector3& position, float radius, float height, float speed) {
    if (!Valid()) return -1;
    const dtCrowdAgentParams p = Params(radius, height, speed);
    return data_->crowd->addAgent(&position.x, &p);
}

void NavCrowd::RemoveAgent(int id) {
    if (Agent(data_->crowd, id)) data_->crowd->removeAgent(id);
}

int NavCrowd::AgentCount() const {
    if (!Valid()) return 0;
    int n = 0;
    for (int i = 0; i < data_->crowd->getAgentCount(); ++i) n += data_->crowd->getAgent(i)->active ? 1 : 0;
    return n;
}

bool NavCrowd::SetDestination(int id, const Vector3& destination) {
    if (!Agent(data_->crowd, id)) return false;
    const dtNavMeshQuery* q = data_->crowd->getNavMeshQuery();
    dtPolyRef ref = 0;
    float target[3];
    // Detour reports success with a zero ref when no polygon lies in the box, hence the second
    // test.
    if (dtStatusFailed(q->findNearestPoly(&destination.x, kExtents, data_->crowd->getFilter(0), &ref, target)) || !ref)
        return false;
    return data_->crowd->requestMoveTarget(id, ref, target);
}

void NavCrowd::Stop(int id) {
    if (Agent(data_->crowd, id)) data_->crowd->resetMoveTarget(id);
}

void NavCrowd::SetSpeed(int id, float speed) {
    dtCrowdAgent* a = Agent(data_->crowd, id);
    if (!a) return;
    dtCrowdAgentParams p = a->params;
    p.maxSpeed = std::max(0.0f, speed);
    data_->crowd->updateAgentParameters(id, &p);
}

void NavCrowd::SetAvoidancePriority(int id, int priority) {
    dtCrowdAgent* a = Agent(data_->crowd, id);
    if (!a) return;
    // Maps 0..99 to 0..1. Priority 0 gives separation 2.0 and priority 99 gives 0.5; 49 (t =
    // 0.495) still uses the coarse avoidance set and 50 (t = 0.505) the finer one.
    const float t = static_cast<float>(std::clamp(priority, 0, 99)) / 99.0f;
    dtCrowdAgentParams p = a->params;
    p.separationWeight = 2.0f - 1.5f * t;
    p.obstacleAvoidanceType = t >= 0.5f ? 1 : 0;
    data_->crowd->updateAgentParameters(id, &p);
}

void NavCrowd::SetPosition(int id, const Vector3& position) {
    dtCrowdAgent* a = Agent(data_->crowd, id);
    // The limit below is a squared horizontal distance, so 4.0 means 2 m.
    if (!a) return;
    // Close enough: keep the corridor and just slide its start; far: place the agent anew.
    if (dtVdist2DSqr(a->npos, &position.x) < 4.0f && a->corridor.getPathCount() > 0) {
        const dtNavMeshQuery* q = data_->crowd->getNavMeshQuery();
        a->corridor.movePosition(&position.x, const_cast<dtNavMeshQuery*>(q), data_->crowd->getFilter(0));
        dtVcopy(a->npos, a->corridor.getPos());
        return;
    }
    // Parameters and target are copied out first, because removing and adding the agent reuses its
    // slot and clears its corridor and move request.
    const dtCrowdAgentParams p = a->params;
    const bool moving = a->targetState == DT_CROWDAGENT_TARGET_VALID || a->targetState == DT_CROWDAGENT_TARGET_REQUESTING;
    float target[3];
    dtVcopy(target, a->targetPos);
    const dtPolyRef targetRef = a->targetRef;
    data_->crowd->removeAgent(id);
    const int again = data_->crowd->addAgent(&position.x, &p);
    // The crowd hands out the lowest free slot, which is the one just freed.
    if (again == id && moving && targetRef) data_->crowd->requestMoveTarget(id, targetRef, target);
}

// Distances are checked twice: before the slide, to refuse a body that is already too far from its
// agent, and after it, because the slide stops at mesh borders and may end short of the position.
// With reach 1, a body 1.2 m away fails at once (1.44 > 1).
bool NavCrowd::Follow(int id, const Vector3& position, float reach, float rise) {
    dtCrowdAgent* a = Agent(data_->crowd, id);
    if (!a || a->corridor.getPathCount() == 0 || dtVdist2DSqr(a->npos, &position.x) > reach * reach ||
        std::abs(a->npos[1] - position.y) > rise)
        return false;
    const dtNavMeshQuery* q = data_->crowd->getNavMeshQuery();
    if (!a->corridor.movePosition(&position.x, const_cast<dtNavMeshQuery*>(q), data_->crowd->getFilter(0))) return false;
    const float* at = a->corridor.getPos();
    dtVcopy(a->npos, at);
    // Away from the surface the corridor could follow (over an edge, in the air): the caller
    // searches the mesh.
    return dtVdist2DSqr(at, &position.x) <= reach * reach && std::abs(at[1] - position.y) <= rise;
}

Vector3 NavCrowd::Position(int id) const {
    const dtCrowdAgent* a = Agent(data_->crowd, id);
    return a ? Vector3(a->npos[0], a->npos[1], a->npos[2]) : Vector3(0);
}

Vector3 NavCrowd::Velocity(int id) const {
    const dtCrowdAgent* a = Agent(data_->crowd, id);
    return a ? Vector3(a->vel[0], a->vel[1], a->vel[2]) : Vector3(0);
}

// This is the velocity after obstacle avoidance but before the acceleration limit; Velocity()
// returns the one after that limit.
Vector3 NavCrowd::DesiredVelocity(int id) const {
    const dtCrowdAgent* a = Agent(data_->crowd, id);
    return a ? Vector3(a->nvel[0], a->nvel[1], a->nvel[2]) : Vector3(0);
}

bool NavCrowd::Heading(int id) const {
    const dtCrowdAgent* a = Agent(data_->crowd, id);
    if (!a) return false;
    // True as soon as SetDestination is accepted, while HasPath waits until the search has
    // delivered a corridor.
    switch (a->targetState) {
        case DT_CROWDAGENT_TARGET_REQUESTING:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
        case DT_CROWDAGENT_TARGET_VALID:
            return true;
        default:
            return false;
    }
}

bool NavCrowd::HasPath(int id) const {
    const dtCrowdAgent* a = Agent(data_->crowd, id);
    return a && a->targetState == DT_CROWDAGENT_TARGET_VALID && a->corridor.getPathCount() > 0;
}

// Zero also stands for no valid path, so check HasPath before reading it as arrival. The crowd
// keeps only the next few corners, so on a long winding path the last leg is a straight-line
// underestimate. Corners after 3 m and 4 m more, with the target 10 m beyond, give 17; if the last
// corner is the path's end, the sum stays 7.
float NavCrowd::RemainingDistance(int id) const {
    const dtCrowdAgent* a = Agent(data_->crowd, id);
    if (!a || a->targetState != DT_CROWDAGENT_TARGET_VALID) return 0.0f;
    // Along the corners the crowd steers through, then straight to the target.
    float d = 0.0f;
    const float* prev = a->npos;
    for (int i = 0; i < a->ncorners; ++i) {
        d += dtVdist(prev, &a->cornerVerts[i * 3]);
        prev = &a->cornerVerts[i * 3];
    }
    if (a->ncorners == 0 || !(a->cornerFlags[a->ncorners - 1] & DT_STRAIGHTPATH_END)) d += dtVdist(prev, a->targetPos);
    return d;
}

void NavCrowd::Update(float dt) {
    // A paused frame with dt 0 leaves agents and pending requests as they are.
    if (Valid() && dt > 0) data_->crowd->update(dt, nullptr);
}
