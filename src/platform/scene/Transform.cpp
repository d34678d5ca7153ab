/*
 * Keeps local position, rotation and scale, and works out world values by walking up the parent
 * chain on each request. World setters convert into the parent's space and store local values.
 * Pose and parent changes raise the process-wide counters and, where trackedBelow_ isn't zero, run
 * MarkChanged to queue the tracked transforms below. That count must be right on every ancestor,
 * so Track, Untrack, SetParent and DetachChild all adjust it.
 */
#include "platform/scene/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/matrix.hpp>

#include "platform/scene/GameObject.h"

Transform::~Transform() {
    if (tracker_) Untrack();
}

void Transform::SetLocalRotation(const Quaternion& q) {
    // A rotation with NaN or infinite parts becomes identity, so it can't spread to children.
    localRotation_ = Math::IsFinite(q) ? glm::normalize(q) : Math::Identity();
    ++changeCount_;
    if (trackedBelow_) MarkChanged(kPoseChanged);
}

// ---- Change tracking ----

void Transform::Track(Tracker& tracker, void* data) {
    if (tracker_) Untrack();
    tracker_ = &tracker;
    trackerData_ = data;
    AddTrackedBelow(1);
}

void Transform::Untrack() {
    if (!tracker_) return;
    if (changes_) {
        auto& list = tracker_->changed_;
        // The transform may be absent although changes_ is set, because Take empties the list and
        // leaves the flags. Otherwise the last entry fills its place, so list order isn't kept.
        if (auto it = std::find(list.begin(), list.end(), this); it != list.end()) {
            *it = list.back();
            list.pop_back();
        }
        changes_ = 0;
    }
    tracker_ = nullptr;
    trackerData_ = nullptr;
    AddTrackedBelow(-1);
}

// Each count includes the transform itself, so the change runs from here up to the root.
void Transform::AddTrackedBelow(int count) {
    for (Transform* t = this; t; t = t->parent_) t->trackedBelow_ += count;
}

void Transform::MarkChanged(std::uint8_t kinds) {
    if (tracker_) {
        // Nonzero flags mean it is already queued, so a further change only adds its kind.
        if (!changes_) tracker_->changed_.push_back(this);
        changes_ |= kinds;
        // A count of 1 is this transform itself, so nothing below needs a visit.
        if (trackedBelow_ == 1) return;
    }
    for (Transform* child : children_)
        if (child->trackedBelow_) child->MarkChanged(kinds);
}

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    return parent_->TransformPoint(localPosition_);
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    return parent_->rotation() * localRotation_;
}

// Multiplies scales axis by axis and ignores rotation, so the result is only approximate for a
// rotated child of an unevenly scaled parent.
Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    return parent_->lossyScale() * localScale_;
}

void Transform::SetPosition(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    ++changeCount_;
    if (trackedBelow_) MarkChanged(kPoseChanged);
}

void Transform::SetRotation(const Quaternion& q) {
    const Quaternion world = Math::IsFinite(q) ? glm::normalize(q) : Math::Identity();
    // Takes the parent's rotation out of the wanted one: for 120 degrees in the world under a
    // parent turned 90 about the same axis, 30 is stored.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world;
    ++changeCount_;
    if (trackedBelow_) MarkChanged(kPoseChanged);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
}

Vector3 Transform::forward() const { return rotation() * Math::Forward; }
Vector3 Transform::right() const { return rotation() * Math::Right; }
Vector3 Transform::up() const { return rotation() * Math::Up; }

Matrix4 Transform::localToWorldMatrix() const {
    Matrix4 local = glm::translate(Matrix4(1.0f), localPosition_) * glm::toMat4(localRotation_) *
                    glm::scale(Matrix4(1.0f), localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::TransformPoint(const Vector3& p) const {
    // Scale, then rotation, then offset, the same order as in localToWorldMatrix. With scale 2 and
    // offset 1 on x, 3 becomes 7.
    Vector3 local = localRotation_ * (localScale_ * p) + localPosition_;
    return parent_ ? parent_->TransformPoint(local) : local;
}

// Undoes TransformPoint in reverse, outermost parent first: (7 - 1) / 2 gives 3 again. An axis
// with zero scale has no inverse and yields 0.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    const Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    const Vector3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
    return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
            safeDiv(unrotated.z, localScale_.z)};
}

Vector3 Transform::TransformDirection(const Vector3& d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }

void Transform::Rotate(const Vector3& localEulerDegrees) {
    // Multiplying on the right turns about the object's own axes.
    SetLocalRotation(localRotation_ * Math::Euler(localEulerDegrees));
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& up) {
    const Vector3 dir = worldTarget - position();
    // Closer than about a millionth of a unit there is no usable direction, so the rotation stays.
    if (Math::SqrMagnitude(dir) < 1e-12f) return;
    SetRotation(Math::LookRotation(dir, up));
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return true;
    if (newParent) {
        if (&newParent->gameObject().world() != &owner_.world()) return false;
        // Refusing a parent from its own subtree keeps the hierarchy free of loops, which the
        // walks up the chain need in order to end.
        if (newParent->IsChildOf(*this)) return false;
    }
    // World values must be read before parent_ changes, as they depend on the old chain.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    if (parent_) parent_->DetachChild(this);
    parent_ = newParent;
    ++changeCount_;
    ++hierarchyChangeCount_;
    if (parent_) {
        parent_->children_.push_back(this);
        // DetachChild took this subtree's count off the old ancestors; here the new ones get it.
        if (trackedBelow_) parent_->AddTrackedBelow(trackedBelow_);
    }
    if (trackedBelow_) MarkChanged(kPoseChanged | kParentChanged);
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1);
        auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : v; };
        // A world scale of 6 under a parent scale of 2 is stored as 3. Where the parent's scale is
        // 0, the world value is stored unchanged.
        localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)};
        if (trackedBelow_) MarkChanged(kPoseChanged);
    }
    owner_.OnParentChanged();
    return true;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// At each step the first child with the name is taken, with no return to later ones of the same
// name. Empty parts are skipped, so "a//b" equals "a/b", and a path without any name gives
// nullptr.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty()) continue;
        const Transform* found = nullptr;
        for (Transform* child : current->children_) {
            if (child->owner_.name() == name) {
                found = child;
                break;
            }
        }
        if (!found) return nullptr;
        current = found;
    }
    return current == this ? nullptr : const_cast<Transform*>(current);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// Leaves the child's parent_ alone; SetParent overwrites it right after. The remaining children
// keep their order, and with it their relative sibling positions.
void Transform::DetachChild(Transform* child) {
    // The world detaches children this way too (destruction): tracked counts follow here.
    if (child->trackedBelow_) AddTrackedBelow(-child->trackedBelow_);
    ++hierarchyChangeCount_;
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}
