#pragma once
// Position, rotation and scale of an object relative to its parent, and the hierarchy.
// World values are derived from the parent chain on demand (chains are short).
//
// Change tracking: a system that mirrors transforms (the physics world) owns a
// Transform::Tracker and tracks the transforms it mirrors. A pose change of a transform, or a
// new parent, puts every tracked transform at or below it on the tracker's list, each once
// until the tracker takes its changes; the walk only goes down branches that hold tracked
// transforms, so moving a character reaches its colliders and nothing else.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math/Math.h"

class GameObject;

class Transform {
public:
    // Changes a tracker is told of (TakeChanges).
    static constexpr std::uint8_t kPoseChanged = 1;
    static constexpr std::uint8_t kParentChanged = 2;

    // The list of changed transforms of one mirroring system. Its owner untracks every
    // transform it tracks before the tracker goes away.
    class Tracker {
    public:
        bool empty() const { return changed_.empty(); }
        // Hands over the tracked transforms changed since the last call, each once (`out` is
        // swapped with the list, so its capacity is reused). Each one keeps its change kinds
        // until the owner takes them with TakeChanges; changes made meanwhile queue it again.
        void Take(std::vector<Transform*>& out) {
            out.clear();
            out.swap(changed_);
        }

    private:
        friend class Transform;
        std::vector<Transform*> changed_;
    };

    explicit Transform(GameObject& owner) : owner_(owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    // Local values (relative to the parent).
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        ++changeCount_;
        if (trackedBelow_) MarkChanged(kPoseChanged);
    }
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        ++changeCount_;
        if (trackedBelow_) MarkChanged(kPoseChanged);
    }
    Vector3 localEulerAngles() const { return Math::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(Math::Euler(degrees)); }

    // World values.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return Math::EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& degrees) { SetRotation(Math::Euler(degrees)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 forward() const;
    Vector3 right() const;
    Vector3 up() const;

    Matrix4 localToWorldMatrix() const;
    Matrix4 worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const;         // rotation only
    Vector3 InverseTransformDirection(const Vector3& d) const;  // rotation only

    void Translate(const Vector3& worldOffset) { SetPosition(position() + worldOffset); }
    void Rotate(const Vector3& localEulerDegrees);
    void LookAt(const Vector3& worldTarget, const Vector3& up = Math::Up);

    // Hierarchy. SetParent keeps the world pose by default; a parent in another world,
    // or a parent that is this object or one of its children, is refused.
    Transform* parent() const { return parent_; }
    bool SetParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    Transform& root();
    // A child by name, or a path of names separated by '/', below this transform.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;  // true for itself too
    int GetSiblingIndex() const;

    // Process-wide count of pose and parent changes of every transform.
    static std::uint64_t ChangeCount() { return changeCount_; }
    // Process-wide count of parent changes (and of children detached on destruction), for
    // caches of lookups up the hierarchy.
    static std::uint64_t HierarchyChangeCount() { return hierarchyChangeCount_; }

    // ---- Change tracking (see the top of this file) ----
    // Starts tracking by `tracker`, which keeps `data` (its own record of this transform); a
    // transform has at most one tracker. Tracking does not queue the transform.
    void Track(Tracker& tracker, void* data);
    void Untrack();
    Tracker* tracker() const { return tracker_; }
    void* trackerData() const { return trackerData_; }
    // The change kinds since the tracker last took them (kPoseChanged, kParentChanged), cleared.
    std::uint8_t TakeChanges() {
        const std::uint8_t changes = changes_;
        changes_ = 0;
        return changes;
    }
    // Calls fn(Transform&) for every tracked transform at or below this one.
    template <class F>
    void ForEachTracked(F&& fn) {
        if (!trackedBelow_) return;
        if (tracker_) fn(*this);
        for (Transform* child : children_) child->ForEachTracked(fn);
    }

private:
    friend class World;
    void DetachChild(Transform* child);
    void MarkChanged(std::uint8_t kinds);
    void AddTrackedBelow(int count);

    GameObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    Tracker* tracker_ = nullptr;
    void* trackerData_ = nullptr;
    int trackedBelow_ = 0;       // tracked transforms at or below this one
    std::uint8_t changes_ = 0;   // queued on tracker_ while not 0
    static inline std::uint64_t changeCount_ = 0;
    static inline std::uint64_t hierarchyChangeCount_ = 0;
};
