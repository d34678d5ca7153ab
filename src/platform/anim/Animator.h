#pragma once
// The animation controller of a character: named parameters (bool, float, integer, trigger)
// that game code writes and the animation reads, animation events delivered as named
// messages, and an inverse-kinematics pass in which bones of the rig can be turned.
//
// The rig is procedural: bones are descendant objects named after their humanoid bone
// (HumanBone.h). Each frame, after every Update, the controller evaluates (LateUpdate):
//   1. every fired trigger is consumed, and the events bound to it are scheduled;
//   2. the inverse-kinematics pass: "OnAnimatorIK" (int layer 0) reaches the components of
//      the object; only inside it does SetBoneLocalRotation take effect.
// Parameters are declared by the template; writing or reading an undeclared name or a
// parameter of another type is reported once and ignored (reads give 0/false).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/anim/AnimationEventBinding.h"
#include "platform/anim/AnimatorParameter.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class Animator : public Component {
public:
    std::vector<AnimatorParameter> Parameters;
    std::vector<AnimationEventBinding> Events;
    bool applyRootMotion = true;

    // Declares a parameter at run time (tests, code-built characters); replaces one of that name.
    void AddParameter(std::string name, AnimatorParameterType type, float initial = 0.0f);
    bool HasParameter(std::string_view name) const;

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);  // a non-finite value is refused
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Set and not yet consumed by an evaluation.
    bool IsTriggerSet(std::string_view name) const;
    // How many times the trigger has fired since the controller started.
    int TriggerCount(std::string_view name) const;

    // The bone's transform (a descendant named after it), or nullptr.
    Transform* GetBoneTransform(int bone);
    // Inside the inverse-kinematics pass only: the bone's local rotation ← `rotation`.
    // Returns whether it was applied.
    bool SetBoneLocalRotation(int bone, const Quaternion& rotation);
    bool InIKPass() const { return inIK_; }

    // Runs one evaluation now (the frame does it in LateUpdate).
    void Evaluate();

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    struct Value {
        AnimatorParameterType type;
        float number = 0.0f;  // bool/trigger: 0 or 1; int: whole
        int fired = 0;
    };
    Value* Find(std::string_view name, AnimatorParameterType type, const char* op);
    const Value* Find(std::string_view name, AnimatorParameterType type, const char* op) const;
    void FireEvents(const std::string& trigger);

    std::unordered_map<std::string, Value> values_;
    std::unordered_map<int, Ref<GameObject>> bones_;
    bool inIK_ = false;
};
