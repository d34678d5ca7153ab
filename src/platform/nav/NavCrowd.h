#pragma once
// Agents that move over a NavMesh together, steering around each other (DetourCrowd). Each
// agent has a destination, a speed and an avoidance priority; Update moves them all and gives
// each its desired velocity. A character that moves itself reads DesiredVelocity and puts its
// real position back with SetPosition before the next Update.

#include <memory>

#include "platform/math/Math.h"

class NavMesh;
struct NavCrowdData;

class NavCrowd {
public:
    NavCrowd(const NavMesh& mesh, int maxAgents, float maxAgentRadius = 0.6f);
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    bool Valid() const;
    // The agent's id, or -1 when the crowd is full or `position` is not near the mesh.
    int AddAgent(const Vector3& position, float radius, float height, float speed);
    void RemoveAgent(int id);
    int AgentCount() const;

    bool SetDestination(int id, const Vector3& destination);
    void Stop(int id);
    void SetSpeed(int id, float speed);
    // 0 to 99: an agent of lower priority gives way more (it keeps further apart and takes
    // the wider detour), one of higher priority holds its line.
    void SetAvoidancePriority(int id, int priority);
    // Moves the agent to `position` (snapped to the mesh) without a path search.
    void SetPosition(int id, const Vector3& position);
    // The cheap form of SetPosition for a body that kept close to its agent: the corridor
    // slides along the mesh surface to `position`, no polygon search. False (nothing
    // changed) when the agent has no corridor, is not within a step of `position`, or the
    // slid position ends more than `reach` (horizontally) or `rise` (vertically) from it.
    bool Follow(int id, const Vector3& position, float reach, float rise);

    Vector3 Position(int id) const;
    Vector3 Velocity(int id) const;
    Vector3 DesiredVelocity(int id) const;
    bool HasPath(int id) const;
    // A destination is set and its path found or being searched (not failed, not stopped).
    bool Heading(int id) const;
    float RemainingDistance(int id) const;

    void Update(float dt);

    // Internal to platform/nav, and for benchmarks against the bare library.
    NavCrowdData& data() const { return *data_; }

private:
    std::unique_ptr<NavCrowdData> data_;
};
