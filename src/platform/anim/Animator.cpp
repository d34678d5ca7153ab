/*
 * Stores named, typed parameters and, in each late update, turns the triggers that are set into
 * their bound messages. The setters only change a stored value; Evaluate lowers the triggers,
 * fires their events and then sends OnAnimatorIK, during which SetBoneLocalRotation is allowed.
 * The typed getters and setters share Find, which checks name and type, so a wrong call logs an
 * error and changes nothing or reads as false or 0. Bones are found by name among this object's
 * descendants and remembered.
 */
#include "platform/anim/Animator.h"

#include <cmath>

#include "platform/anim/HumanBone.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Int: return "integer";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

// Searches depth first and tests a child before its own children, so the first match in that order
// wins. The starting transform itself is not tested.
Transform* FindNamed(Transform& t, std::string_view name) {
    for (Transform* child : t.children()) {
        if (child->gameObject().name() == name) return child;
        if (Transform* found = FindNamed(*child, name)) return found;
    }
    return nullptr;
}

}  // namespace

void Animator::Awake() {
    for (const AnimatorParameter& p : Parameters) {
        if (p.Name.empty()) continue;
        // Every type is kept as a float: a default of 2.7 becomes 2 for an integer and 1 for a
        // bool or trigger. A non-finite float or integer default becomes 0.
        float initial = p.Default;
        if (p.Type == AnimatorParameterType::Int) initial = std::trunc(initial);
        if (p.Type == AnimatorParameterType::Bool || p.Type == AnimatorParameterType::Trigger)
            initial = initial != 0.0f ? 1.0f : 0.0f;
        // A repeated name replaces the earlier entry. A trigger with a non-zero default starts
        // set, so the first Evaluate fires it with its count still at 0.
        values_[p.Name] = Value{p.Type, std::isfinite(initial) ? initial : 0.0f, 0};
    }
}

void Animator::AddParameter(std::string name, AnimatorParameterType type, float initial) {
    // Replaces a parameter of the same name, its value and firing count included.
    values_[std::move(name)] = Value{type, type == AnimatorParameterType::Int ? std::trunc(initial) : initial, 0};
}

bool Animator::HasParameter(std::string_view name) const { return values_.count(std::string(name)) != 0; }

Animator::Value* Animator::Find(std::string_view name, AnimatorParameterType type, const char* op) {
    // The const overload does the work. Casting the result back is valid because this overload is
    // called on a non-const object.
    return const_cast<Value*>(static_cast<const Animator*>(this)->Find(name, type, op));
}

const Animator::Value* Animator::Find(std::string_view name, AnimatorParameterType type, const char* op) const {
    auto it = values_.find(std::string(name));
    const std::string where = "\"" + gameObject().name() + "\"";
    if (it == values_.end()) {
        // The key leaves out the operation, so a missing parameter is one error however it is
        // used; the wrong-type key below adds it and gives one error for each operation.
        Log::ErrorOnce("anim:" + where + std::string(name),
                       "Animator of " + where + ": parameter \"" + std::string(name) + "\" does not exist (" + op + ")");
        return nullptr;
    }
    if (it->second.type != type) {
        Log::ErrorOnce("anim:" + where + std::string(name) + op,
                       "Animator of " + where + ": parameter \"" + std::string(name) + "\" is of type " +
                           TypeName(it->second.type) + ", not " + TypeName(type) + " (" + op + ")");
        return nullptr;
    }
    return &it->second;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (Value* v = Find(name, AnimatorParameterType::Bool, "SetBool")) v->number = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Bool, "GetBool");
    return v && v->number != 0.0f;
}
void Animator::SetFloat(std::string_view name, float value) {
    // Refused before the lookup, so the parameter keeps its last finite value.
    if (!std::isfinite(value)) {
        Log::ErrorOnce("anim-nan:" + std::string(name), "Animator: a non-finite value for \"" + std::string(name) + "\" was refused");
        return;
    }
    if (Value* v = Find(name, AnimatorParameterType::Float, "SetFloat")) v->number = value;
}
float Animator::GetFloat(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Float, "GetFloat");
    return v ? v->number : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    // Integers share the float store, which is exact for whole numbers up to 16777216 in size;
    // larger ones may be rounded.
    if (Value* v = Find(name, AnimatorParameterType::Int, "SetInteger")) v->number = static_cast<float>(value);
}
int Animator::GetInteger(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Int, "GetInteger");
    return v ? static_cast<int>(v->number) : 0;
}
void Animator::SetTrigger(std::string_view name) {
    if (Value* v = Find(name, AnimatorParameterType::Trigger, "SetTrigger")) {
        v->number = 1.0f;
        // Evaluate and ResetTrigger lower the value but not this count. Two calls before one
        // Evaluate fire the events once and count 2.
        ++v->fired;
    }
}
void Animator::ResetTrigger(std::string_view name) {
    if (Value* v = Find(name, AnimatorParameterType::Trigger, "ResetTrigger")) v->number = 0.0f;
}
bool Animator::IsTriggerSet(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Trigger, "IsTriggerSet");
    return v && v->number != 0.0f;
}
int Animator::TriggerCount(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Trigger, "TriggerCount");
    return v ? v->fired : 0;
}

Transform* Animator::GetBoneTransform(int bone) {
    auto it = bones_.find(bone);
    // A remembered bone whose reference has become empty fails this test and is searched for
    // again.
    if (it != bones_.end() && it->second) return &it->second->transform();
    const std::string_view name = HumanBoneName(bone);
    if (name.empty()) return nullptr;
    Transform* found = FindNamed(transform(), name);
    // Only hits are remembered, so a bone attached after a failed search can still be found.
    if (found) bones_[bone] = Ref<GameObject>(&found->gameObject());
    return found;
}

bool Animator::SetBoneLocalRotation(int bone, const Quaternion& rotation) {
    if (!inIK_) {
        Log::ErrorOnce("anim-ik:" + gameObject().name(),
                       "Animator of \"" + gameObject().name() + "\": bone rotations can be set only in the inverse-kinematics pass");
        return false;
    }
    // Turned away before the lookup, so the bone keeps its current rotation.
    if (!Math::IsFinite(rotation)) return false;
    Transform* t = GetBoneTransform(bone);
    if (!t) return false;
    t->SetLocalRotation(rotation);
    return true;
}

void Animator::FireEvents(const std::string& trigger) {
    for (const AnimationEventBinding& e : Events) {
        if (e.Trigger != trigger || e.Function.empty()) continue;
        // The lambda needs its own copy, since it may run long after this loop and its record
        // reference are gone.
        const std::string function = e.Function;
        // A time of 0 or less sends the message within this Evaluate; 0.3 leaves it to Invoke, 0.3
        // s later. Resetting the trigger does not call it back.
        if (e.Time <= 0.0f) world().SendMessage(gameObject(), function);
        else Invoke([this, function] { world().SendMessage(gameObject(), function); }, e.Time);
    }
}

void Animator::Evaluate() {
    // Names are collected first because a message handler may add parameters, which must not
    // happen while values_ is being walked. A trigger set by a handler stays set until the next
    // Evaluate.
    std::vector<std::string> consumed;
    for (auto& [name, v] : values_) {
        if (v.type == AnimatorParameterType::Trigger && v.number != 0.0f) {
            v.number = 0.0f;
            consumed.push_back(name);
        }
    }
    for (const std::string& name : consumed) FireEvents(name);
    // Raised for this one message, so handlers have to set their bone rotations from inside it. It
    // follows the events, so undelayed ones have been sent before the pass.
    inIK_ = true;
    world().SendMessage(gameObject(), "OnAnimatorIK", 0);
    inIK_ = false;
}

// The late step comes after the ordinary updates, so a trigger set in one of them is taken in the
// same frame.
void Animator::LateUpdate() { Evaluate(); }

KORVO_COMPONENT(Animator, Base<Component>(), Field("Parameters", &Animator::Parameters), Field("Events", &Animator::Events),
                Field("applyRootMotion", &Animator::applyRootMotion))
