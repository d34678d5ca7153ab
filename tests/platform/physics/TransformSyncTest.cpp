// The physics world keeps only what moved in step with the transforms: whichever way a
// collider's pose changes (its own transform, an ancestor, a new parent, a new scale, a
// deactivation), the next query finds it at its new place, while colliders that did not move
// are left alone. Hitboxes below a character are kinematic objects that follow their bones,
// and a character's sweeps skip exactly the colliders below it, also after reparenting.

#include <gtest/gtest.h>

#include <functional>

#include "PhysicsTestWorld.h"
#include "platform/physics/BulletWorld.h"
#include "platform/physics/Physics.h"

namespace {

constexpr float kTol = 1e-3f;

class TransformSync : public ::testing::Test, public PhysicsTestWorld {
public:
    // A 1 m box on "Bone" below "Root"; the box is hit by rays along +Z from the origin.
    void SetUp() override {
        root = Object("Root", {0, 0, 10});
        bone = Child("Bone", {0, 0, 0}, *root);
        box = Child("Box", {0, 0, 0}, *bone)->AddComponent<BoxCollider>();
        box->SetSize({1, 1, 1});
        other = Object("Other", {0, 0, 0});
    }
    GameObject* Child(const char* name, const Vector3& localPosition, GameObject& parent) {
        GameObject* o = world.CreateObject(name, &parent.transform());
        o->transform().SetLocalPosition(localPosition);
        return o;
    }
    // Where a ray along +Z from (x, 0, 0) first meets the box, or -1.
    float HitAlongZ(float x) {
        RaycastHit hit;
        if (!Physics::Raycast({x, 0, 0}, Math::Forward, hit, 100.0f)) return -1;
        return hit.collider == box ? hit.distance : -1;
    }

    GameObject* root = nullptr;
    GameObject* bone = nullptr;
    GameObject* other = nullptr;
    BoxCollider* box = nullptr;
};

TEST_F(TransformSync, TheNextQueryFindsAMovedColliderAtItsNewPlace) {
    struct Case {
        const char* what;
        std::function<void(TransformSync&)> move;
        float x;         // where the ray starts across
        float distance;  // where it should meet the box's near face
    };
    const Case cases[] = {
        {"its own transform", [](TransformSync& t) { t.box->transform().SetLocalPosition({0, 0, 5}); }, 0, 14.5f},
        {"the bone", [](TransformSync& t) { t.bone->transform().SetLocalPosition({3, 0, 0}); }, 3, 9.5f},
        {"the root", [](TransformSync& t) { t.root->transform().SetPosition({-4, 0, 20}); }, -4, 19.5f},
        {"the root turning the offset bone",
         [](TransformSync& t) {
             t.bone->transform().SetLocalPosition({0, 0, 4});
             t.root->transform().SetEulerAngles({0, 90, 0});  // the bone's +Z offset now points along +X
         },
         4, 9.5f},
        {"the root's scale", [](TransformSync& t) { t.root->transform().SetLocalScale({1, 1, 4}); }, 0, 8.0f},
        {"a new parent, keeping local values",
         [](TransformSync& t) {
             t.other->transform().SetPosition({6, 0, 30});
             t.box->transform().SetParent(&t.other->transform(), false);
         },
         6, 29.5f},
        {"a move while inactive",
         [](TransformSync& t) {
             t.root->SetActive(false);
             t.root->transform().SetPosition({2, 0, 40});
             t.root->SetActive(true);
         },
         2, 39.5f},
        {"a move while the collider is disabled",
         [](TransformSync& t) {
             t.box->SetEnabled(false);
             t.bone->transform().SetLocalPosition({0, 0, -5});
             t.box->SetEnabled(true);
         },
         0, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the set-up pose, already seen by a query.
        box->transform().SetParent(&bone->transform(), false);
        box->transform().SetLocalPosition({0, 0, 0});
        bone->transform().SetLocalPosition({0, 0, 0});
        root->transform().SetPositionAndRotation({0, 0, 10}, Math::Identity());
        root->transform().SetLocalScale({1, 1, 1});
        other->transform().SetPosition({0, 0, 0});
        ASSERT_NEAR(HitAlongZ(0), 9.5f, kTol);
        c.move(*this);
        EXPECT_NEAR(HitAlongZ(c.x), c.distance, kTol);
        if (c.x != 0) {
            EXPECT_EQ(HitAlongZ(0), -1) << "nothing is left at the old place";
        }
        // Stepping keeps it there.
        Steps(1);
        EXPECT_NEAR(HitAlongZ(c.x), c.distance, kTol);
    }
}

TEST_F(TransformSync, AQueryReplacesOnlyWhatMoved) {
    BoxCollider* still = Box("Still", {20, 0, 10}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({20, 0, 0}, Math::Forward, hit));
    // Put the still box's Bullet object somewhere else behind the physics world's back: a
    // sync that visited it would put it back.
    btCollisionObject& native = *still->Record()->object;
    btTransform away = native.getWorldTransform();
    away.setOrigin(btVector3(20, 0, 30));
    native.setWorldTransform(away);
    physics().bulletWorld().updateSingleAabb(&native);
    root->transform().SetPosition({0, 0, 12});
    EXPECT_NEAR(HitAlongZ(0), 11.5f, kTol) << "the moved box is re-placed";
    ASSERT_TRUE(Physics::Raycast({20, 0, 0}, Math::Forward, hit));
    EXPECT_NEAR(hit.distance, 29.5f, kTol) << "the still one was not visited";
    // Once it moves, it is re-placed from its transform again.
    still->transform().SetPosition({20, 0, 15});
    ASSERT_TRUE(Physics::Raycast({20, 0, 0}, Math::Forward, hit));
    EXPECT_NEAR(hit.distance, 14.5f, kTol);
}

TEST_F(TransformSync, HitboxesAreKinematicAndFollowTheirBones) {
    // A character: capsule at the root, an arm bone, a hitbox on the bone.
    GameObject* character = Object("Character", {0, 0, 0});
    character->AddComponent<CharacterController>()->SetCenter({0, 1, 0});
    GameObject* arm = Child("Arm", {0.5f, 1.4f, 0}, *character);
    auto* hitbox = Child("Hitbox", {0, 0, 0.4f}, *arm)->AddComponent<BoxCollider>();
    hitbox->SetSize({0.2f, 0.2f, 0.6f});
    hitbox->gameObject().SetLayer(9);
    const int hitboxes = 1 << 9;  // rays that see hitboxes only, not the capsule
    const btCollisionObject& native = *hitbox->Record()->object;
    EXPECT_TRUE(native.isKinematicObject());
    EXPECT_EQ(native.getBroadphaseHandle()->m_collisionFilterGroup, PhysicsGroup::MovingSolid);

    // The animation swings the arm up: the hitbox points straight up from the shoulder.
    arm->transform().SetLocalEulerAngles({-90, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-5, 1.8f, 0}, Math::Right, hit, 20.0f, hitboxes));
    EXPECT_EQ(hit.collider, hitbox);
    EXPECT_NEAR(hit.point.x, 0.4f, kTol);
    EXPECT_FALSE(Physics::Raycast({0.5f, 5, 0.4f}, -Math::Up, 4.5f, hitboxes)) << "nothing where the arm was";
    // Walking carries bone and hitbox along.
    character->transform().SetPosition({10, 0, 0});
    ASSERT_TRUE(Physics::Raycast({5, 1.8f, 0}, Math::Right, hit, 20.0f, hitboxes));
    EXPECT_EQ(hit.collider, hitbox);
    EXPECT_NEAR(hit.point.x, 10.4f, kTol);

    // A plain static box that code moves becomes kinematic too; one that stays does not.
    BoxCollider* crate = Box("Crate", {0, 0, -10}, {1, 1, 1});
    BoxCollider* wall = Box("Wall", {0, 0, -20}, {1, 1, 1});
    Physics::SyncTransforms();
    EXPECT_FALSE(crate->Record()->object->isKinematicObject());
    crate->transform().SetPosition({0, 0, -12});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, -Math::Forward, hit));
    EXPECT_EQ(hit.collider, crate);
    EXPECT_NEAR(hit.distance, 11.5f, kTol);
    EXPECT_TRUE(crate->Record()->object->isKinematicObject());
    EXPECT_FALSE(wall->Record()->object->isKinematicObject());
}

TEST_F(TransformSync, MovingHitboxesRaiseNoTriggerEventsOfTheirOwn) {
    // Hitboxes pair as static solids do: a static zone reports the character's capsule, once,
    // and not each hitbox that the character carries into it.
    struct Counter : Component {
        int enters = 0;
        void OnTriggerEnter(Collider&) override { ++enters; }
    };
    BoxCollider* zone = Box("Zone", {0, 1, 5}, {4, 2, 2}, 0, true);
    auto* counter = zone->gameObject().AddComponent<Counter>();
    GameObject* character = Object("Character", {0, 0, 0});
    character->AddComponent<CharacterController>()->SetCenter({0, 1, 0});
    Child("Chest", {0, 1.2f, 0}, *character)->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
    Child("Head", {0, 1.7f, 0}, *character)->AddComponent<SphereCollider>()->SetRadius(0.15f);
    Steps(2);
    character->transform().SetPosition({0, 0, 5});
    Steps(2);
    EXPECT_EQ(counter->enters, 1);
}

TEST_F(TransformSync, SweepsSkipTheCollidersBelowTheirOwnCharacterAfterReparenting) {
    Floor();
    auto character = [&](const char* name, float x) {
        GameObject* o = Object(name, {x, 0, 0});
        auto* cc = o->AddComponent<CharacterController>();
        cc->SetCenter({0, 1, 0});
        cc->Move({0, -0.1f, 0});
        return cc;
    };
    CharacterController* ann = character("Ann", 0);
    CharacterController* bo = character("Bo", 10);
    // A shield on Ann, a metre in front of her: hers, so it never blocks her.
    GameObject* shield = Child("Shield", {0, 1, 1}, ann->gameObject());
    shield->AddComponent<BoxCollider>()->SetSize({2, 2, 0.2f});
    ann->Move({0, 0, 3});
    EXPECT_NEAR(ann->transform().position().z, 3.0f, 0.01f);

    // Bo takes the shield; it stays where it is, a metre in front of Ann, and now blocks her.
    shield->transform().SetParent(&bo->transform());
    ann->Move({0, 0, 3});
    // Its near face is at 3.9 m; the capsule (0.5 m radius) stops a skin short of it.
    EXPECT_NEAR(ann->transform().position().z, 3.9f - 0.5f - ann->skinWidth, 0.01f) << "the shield is no longer hers";
    // ...and never blocks Bo, however close in front of him it hangs.
    shield->transform().SetLocalPosition({0, 1, 0.5f});
    bo->Move({0, 0, 3});
    EXPECT_NEAR(bo->transform().position().z, 3.0f, 0.01f);

    // A controller added above existing colliders claims them at once.
    GameObject* crate = Object("Crate", {20, 0, 0});
    Child("Lid", {0, 1, 1}, *crate)->AddComponent<BoxCollider>()->SetSize({2, 2, 0.2f});
    auto* carrier = crate->AddComponent<CharacterController>();
    carrier->SetCenter({0, 1, 0});
    carrier->Move({0, -0.1f, 0});
    carrier->Move({0, 0, 3});
    EXPECT_NEAR(crate->transform().position().z, 3.0f, 0.01f);
}

}  // namespace
