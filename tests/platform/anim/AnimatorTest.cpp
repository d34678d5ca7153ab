/*
 * Drives an Animator through whole world frames on a small scene built from text, and observes it
 * through a probe component on the same object. Parameters are set directly, then world.Advance
 * runs the evaluation, which consumes triggers, delivers timed events and calls the
 * inverse-kinematics message. The probe logs what reaches it and turns a bone from inside that
 * message, so the order of the calls within a frame matters to the results.
 */
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/HumanBone.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// Records what the animator delivers to its object.
class AnimProbe : public Component {
public:
    std::vector<std::string> heard;
    Quaternion ikRotation{1, 0, 0, 0};
    // The world time is logged in tenths of a second, rounded: at 0.45 s the sum 4.5 + 0.5 is cut
    // to 5, giving "Footstep@5".
    void Footstep() { heard.push_back("Footstep@" + std::to_string(static_cast<int>(world().time() * 10 + 0.5))); }
    void OnAnimatorIK(int layer) {
        heard.push_back("IK" + std::to_string(layer));
        // The turn has to happen inside this message, because the animator refuses bone rotations
        // outside the pass.
        if (auto* a = GetComponent<Animator>()) a->SetBoneLocalRotation(static_cast<int>(HumanBone::UpperChest), ikRotation);
    }
};

}  // namespace

// The scene's event names its function as text, and these registrations are what link "Footstep"
// and "OnAnimatorIK" to the probe's methods.
KORVO_COMPONENT(AnimProbe, Base<Component>(), Message("Footstep", &AnimProbe::Footstep),
                Message("OnAnimatorIK", &AnimProbe::OnAnimatorIK))

class AnimatorTest : public ::testing::Test {
protected:
    World world;
    // Declared after the world it refers to, so it is built later and destroyed earlier.
    WorldScope scope{world};
    GameObject* body = nullptr;
    Animator* anim = nullptr;
    AnimProbe* probe = nullptr;
    Transform* chest = nullptr;

    void SetUp() override {
        // The bones are ordinary child objects, and UpperChest is found among them by the
        // animator. No object stands for the head, which a later test relies on.
        ASSERT_TRUE(world.LoadSceneFromText("anim", R"({"objects": [{"name": "Body", "components": [
            {"type": "Animator", "Parameters": [
                {"Name": "Crouch", "Type": "Bool"}, {"Name": "Velocity", "Type": "Float", "Default": 0.5},
                {"Name": "BodyState", "Type": "Int", "Default": 2.7}, {"Name": "Shoot", "Type": "Trigger"}],
             "Events": [{"Trigger": "Shoot", "Time": 0.3, "Function": "Footstep"}]},
            {"type": "AnimProbe"}],
            "children": [{"name": "Hips", "children": [{"name": "Spine", "children": [{"name": "UpperChest"}]}]}]}]})"));
        body = world.Find("Body");
        anim = body->GetComponent<Animator>();
        probe = body->GetComponent<AnimProbe>();
        chest = world.Find("UpperChest") ? &world.Find("UpperChest")->transform() : nullptr;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use these
        // pointers unchecked.
        ASSERT_TRUE(anim && probe && chest);
    }
};

TEST_F(AnimatorTest, ParametersKeepTheirTypesAndDefaults) {
    EXPECT_FLOAT_EQ(anim->GetFloat("Velocity"), 0.5f);
    EXPECT_EQ(anim->GetInteger("BodyState"), 2) << "an integer default is truncated";
    anim->SetBool("Crouch", true);
    anim->SetInteger("BodyState", 1);
    anim->SetFloat("Velocity", -2.0f);
    EXPECT_TRUE(anim->GetBool("Crouch"));
    EXPECT_EQ(anim->GetInteger("BodyState"), 1);
    EXPECT_FLOAT_EQ(anim->GetFloat("Velocity"), -2.0f);

    LogCapture log;
    // The three refused writes, a NaN, an unknown name and a wrong type, must leave Velocity at
    // -2.
    anim->SetFloat("Velocity", std::numeric_limits<float>::quiet_NaN());
    anim->SetFloat("Nope", 1.0f);
    anim->SetInteger("Velocity", 3);  // wrong type
    EXPECT_FLOAT_EQ(anim->GetFloat("Velocity"), -2.0f);
    EXPECT_TRUE(log.Contains("parameter \"Nope\" does not exist"));
    EXPECT_TRUE(log.Contains("is of type float, not integer"));
}

TEST_F(AnimatorTest, TriggersAreConsumedByTheEvaluationAndFireTheirEventsLater) {
    anim->SetTrigger("Shoot");
    EXPECT_TRUE(anim->IsTriggerSet("Shoot"));
    world.Advance(0.1f);  // evaluation at the end of this frame consumes it
    EXPECT_FALSE(anim->IsTriggerSet("Shoot"));
    EXPECT_EQ(anim->TriggerCount("Shoot"), 1);
    world.Advance(0.1f);
    world.Advance(0.1f);
    // The probe also logs an "IK0" entry for the pass, so only entries starting with "Footstep"
    // are counted.
    auto events = std::count_if(probe->heard.begin(), probe->heard.end(), [](auto& s) { return s.rfind("Footstep", 0) == 0; });
    EXPECT_EQ(events, 0) << "the event is due 0.3 s after the trigger";
    // The clock goes from 0.3 s, where nothing had been delivered, to 0.45 s, past the event's
    // delay.
    world.Advance(0.15f);
    ASSERT_FALSE(probe->heard.empty());
    EXPECT_NE(std::find(probe->heard.begin(), probe->heard.end(), "Footstep@5"), probe->heard.end());
}

TEST_F(AnimatorTest, BonesTurnOnlyInTheIKPass) {
    LogCapture log;
    EXPECT_FALSE(anim->SetBoneLocalRotation(static_cast<int>(HumanBone::UpperChest), Math::Euler(0, 0, 30)));
    EXPECT_TRUE(log.Contains("only in the inverse-kinematics pass"));
    EXPECT_EQ(anim->GetBoneTransform(static_cast<int>(HumanBone::UpperChest)), chest);
    EXPECT_EQ(anim->GetBoneTransform(static_cast<int>(HumanBone::Head)), nullptr) << "the rig has no head";

    // The probe applies this value during the next frame's pass, so the chest turns only once the
    // world advances.
    probe->ikRotation = Math::Euler(0, 0, 30);
    world.Advance(0.02f);
    EXPECT_NEAR(chest->localEulerAngles().z, 30.0f, 0.01f);
    EXPECT_NE(std::find(probe->heard.begin(), probe->heard.end(), "IK0"), probe->heard.end());
}
