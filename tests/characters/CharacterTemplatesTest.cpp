// The character templates of data/templates/characters load with every part in place.

#include <gtest/gtest.h>

#include "characters/AnimalCharacter.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterFootStep.h"
#include "characters/HitMark.h"
#include "characters/HumanCharacter.h"
#include "characters/RagdollReplace.h"
#include "control/CharacterMotor.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

float MultOf(GameObject& root, const char* child) {
    Transform* t = root.transform().Find(child);
    HitMark* mark = t ? t->gameObject().GetComponent<HitMark>() : nullptr;
    return mark ? mark->DamageMult : -1.0f;
}

TEST(CharacterTemplates, EveryKindLoadsWithMotorHitboxesPresetsAndSounds) {
    // Referring to these links their registrations into the test program.
    static void (BoxCollider::*volatile box)(const Vector3&) = &BoxCollider::SetSize;
    static void (Rigidbody::*volatile body)(float) = &Rigidbody::SetMass;
    (void)box;
    (void)body;
    World world;
    WorldScope scope(world);
    LogCapture log;
    struct Case {
        const char* name;
        const char* tag;
        size_t presets;
    };
    for (Case k : {Case{"characters/Player", "Player", 3}, Case{"characters/HumanOpponent", "Enemy", 3},
                   Case{"characters/Animal", "Animal", 1}}) {
        SCOPED_TRACE(k.name);
        GameObject* o = world.Instantiate(k.name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->tag(), k.tag);
        auto* c = o->GetComponent<CharacterSystem>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->MovementPreset.size(), k.presets);
        EXPECT_TRUE(c->Motor && c->controller && c->animator && c->rayActive && c->Audiosource);
        EXPECT_FALSE(c->animator->applyRootMotion);
        EXPECT_FALSE(c->SoundPain.empty());
        EXPECT_FALSE(c->DeadReplacement.empty());
        EXPECT_EQ(c->Motor->MotorPreset.size(), k.presets);
        EXPECT_NE(o->GetComponent<CharacterFootStep>(), nullptr);
        EXPECT_FLOAT_EQ(MultOf(*o, "HitHead"), 2.0f);
        EXPECT_FLOAT_EQ(MultOf(*o, "HitBody"), 1.0f);
        EXPECT_FLOAT_EQ(MultOf(*o, "HitLegs"), 0.7f);
    }
    auto* human = world.Instantiate("characters/HumanOpponent")->GetComponent<HumanCharacter>();
    EXPECT_FALSE(human->SpectreOnDead);
    EXPECT_TRUE(human->animator->HasParameter("Shoot_Type"));
    EXPECT_NE(human->animator->GetBoneTransform(54), nullptr) << "the rig has an upper chest";
    EXPECT_NE(human->GetComponent<CharacterAnimation>(), nullptr);
    for (const char* b : {"characters/HumanBody", "characters/AnimalBody"}) {
        GameObject* dead = world.Instantiate(b);
        ASSERT_NE(dead, nullptr) << b;
        EXPECT_NE(dead->GetComponent<RagdollReplace>(), nullptr);
        EXPECT_NE(dead->GetComponentInChildren<Rigidbody>(), nullptr);
    }
    world.Advance(0.02f);
    EXPECT_EQ(log.Count(LogKind::Error), 0) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

}  // namespace
