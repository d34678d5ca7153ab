#pragma once
// A crowd agent for the object it sits on. The object moves itself (a character's motor
// follows DesiredVelocity); before each crowd step the agent is put back where the
// object is, then the crowd steps. The agent joins the crowd on first use and again when the
// level's mesh is rebuilt; off the mesh (in the air, in water) it has no velocity and joins
// once the object is back near the mesh.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class NavMeshAgent : public Component {
public:
    // ---- Fields (template-settable) ----
    float speed = 3.5f;
    float radius = 0.3f;
    float height = 1.8f;
    int avoidancePriority = 50;  // 0 to 99, see NavCrowd::SetAvoidancePriority

    // Sends the agent toward the mesh point nearest `destination`; false when that is off the
    // mesh or the agent cannot join the crowd here. A goal within 0.75 m of the current one
    // keeps the path being followed (no new search) while that path holds.
    bool SetDestination(const Vector3& destination);
    void ResetPath();
    void SetSpeed(float metresPerSecond);
    void SetAvoidancePriority(int priority);

    // Where the agent wants to go this frame, at most `speed` long; zero off the mesh.
    Vector3 desiredVelocity() const;
    bool hasPath() const;
    float remainingDistance() const;
    const Vector3& destination() const { return destination_; }
    bool OnMesh() const { return id_ >= 0; }

    // Internal to platform/nav: called by the navigation world before each crowd step.
    void SyncToObject();

protected:
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool Join();
    void Leave();

    int id_ = -1;
    int generation_ = -1;
    bool hasDestination_ = false;
    Vector3 destination_{0};
};
