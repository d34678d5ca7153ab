// Trigger and collision callbacks: who gets them, in which order, with what, and what
// happens when objects leave, are deactivated or are destroyed in the middle of a step.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PhysicsTestWorld.h"
#include "platform/physics/Collision.h"

namespace {

// Records every physics callback as "Kind:OtherObject".
class Recorder : public Component {
public:
    // Entries stand in order of delivery, Stay callbacks included, so a test can compare whole
    // sequences.
    std::vector<std::string> events;
    // Copies of the Enter collisions alone, kept so that contacts and velocities can be checked
    // after the step is over.
    std::vector<Collision> collisions;
    // Optional hook that lets a test act in the middle of a step, for example by destroying
    // objects.
    std::function<void(Collider&)> onTriggerEnter;

    void OnTriggerEnter(Collider& other) override {
        // The name is stored before the hook runs, so the entry survives a hook that destroys the
        // other object.
        events.push_back("TriggerEnter:" + other.gameObject().name());
        if (onTriggerEnter) onTriggerEnter(other);
    }
    void OnTriggerStay(Collider& other) override { events.push_back("TriggerStay:" + other.gameObject().name()); }
    void OnTriggerExit(Collider& other) override { events.push_back("TriggerExit:" + other.gameObject().name()); }
    void OnCollisionEnter(const Collision& c) override {
        events.push_back("CollisionEnter:" + c.gameObject()->name());
        collisions.push_back(c);
    }
    void OnCollisionStay(const Collision& c) override { events.push_back("CollisionStay:" + c.gameObject()->name()); }
    void OnCollisionExit(const Collision& c) override { events.push_back("CollisionExit:" + c.gameObject()->name()); }

    // Compares the whole string, kind and object name together.
    int Count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
    // The events with the Stay ones folded: "TriggerEnter:A", "TriggerExit:A".
    std::vector<std::string> Transitions() const {
        std::vector<std::string> out;
        // The search covers the object's name as well as the kind, so names used in these tests
        // must not contain "Stay".
        for (auto& e : events)
            if (e.find("Stay") == std::string::npos) out.push_back(e);
        return out;
    }
};

// GoogleTest builds a new fixture for each test, so objects and recorders do not carry over from
// one test to the next.
class PhysicsEvents : public ::testing::Test, public PhysicsTestWorld {};

using Strings = std::vector<std::string>;

TEST_F(PhysicsEvents, FallingBodyReportsEnterStayExitToBothSides) {
    BoxCollider* floor = Floor();
    auto* floorLog = floor->gameObject().AddComponent<Recorder>();
    Rigidbody* crate = Crate("Crate", {0, 2, 0}, {1, 1, 1});
    auto* crateLog = crate->gameObject().AddComponent<Recorder>();
    // The crate falls 1.5 m: about 0.55 s.
    Steps(40);
    ASSERT_EQ(crateLog->Count("CollisionEnter:Floor"), 1);
    EXPECT_EQ(floorLog->Count("CollisionEnter:Crate"), 1);
    // At 0.02 s a step the fall takes about 28 of the 40 steps. That leaves roughly a dozen for
    // Stay, well above the bound.
    EXPECT_GT(crateLog->Count("CollisionStay:Floor"), 5);
    const Collision& hit = crateLog->collisions.front();
    EXPECT_EQ(hit.thisCollider, crate->GetComponent<BoxCollider>());
    EXPECT_EQ(hit.collider, floor);
    // The floor has no Rigidbody, so the crate's side gets null here, while the floor's side below
    // gets the crate.
    EXPECT_EQ(hit.rigidbody, nullptr);
    ASSERT_FALSE(hit.contacts.empty());
    for (const ContactPoint& p : hit.contacts) {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f) << "from the floor towards the crate";
        EXPECT_NEAR(p.point.y, 0.0f, 0.05f);
    }
    // Falling for 0.55 s gives about 5.4 m/s. The value is positive although the crate moves down,
    // because it is the other side's velocity minus one's own: 0 - (-5.4).
    EXPECT_GT(hit.relativeVelocity.y, 5.0f) << "the approach speed, before the solver stopped the crate";
    const Collision& seenByFloor = floorLog->collisions.front();
    EXPECT_EQ(seenByFloor.rigidbody, crate);
    // Both sides describe the same contact, so the normal and the relative velocity change sign
    // with the point of view.
    EXPECT_NEAR(seenByFloor.contacts.front().normal.y, -1.0f, 1e-3f);
    EXPECT_LT(seenByFloor.relativeVelocity.y, -5.0f);

    // Lifting the crate clear between steps ends the contact, and a single step must be enough to
    // deliver Exit to both sides.
    crate->transform().SetPosition({0, 5, 0});
    Steps(1);
    EXPECT_EQ(crateLog->Transitions(), (Strings{"CollisionEnter:Floor", "CollisionExit:Floor"}));
    EXPECT_EQ(floorLog->Transitions(), (Strings{"CollisionEnter:Crate", "CollisionExit:Crate"}));
}

TEST_F(PhysicsEvents, TriggerReportsABodyPassingThroughToBothObjects) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, 0, true);
    auto* zoneLog = zone->gameObject().AddComponent<Recorder>();
    Rigidbody* ball = Crate("Ball", {-3, 0, 0}, {0.5f, 0.5f, 0.5f});
    auto* ballLog = ball->gameObject().AddComponent<Recorder>();
    // Without gravity the ball keeps its height and speed, which makes the number of steps inside
    // the zone predictable.
    ball->SetUseGravity(false);
    ball->SetVelocity({5, 0, 0});
    Steps(60);  // 6 m: in from x = -1.25, out past x = 1.25
    EXPECT_EQ(zoneLog->Transitions(), (Strings{"TriggerEnter:Ball", "TriggerExit:Ball"}));
    EXPECT_EQ(ballLog->Transitions(), (Strings{"TriggerEnter:Zone", "TriggerExit:Zone"}));
    // The ball overlaps the zone for 2.5 m at 0.1 m a step, so about 25 steps. The first gives
    // Enter and the rest Stay, about 24; the bounds allow for rounding at the edges.
    const int stays = zoneLog->Count("TriggerStay:Ball");
    EXPECT_GE(stays, 20);
    EXPECT_LE(stays, 26);
    EXPECT_NEAR(ball->velocity().x, 5.0f, 1e-4f) << "a trigger does not stop anything";
}

TEST_F(PhysicsEvents, StaticThingsNeverReportToEachOtherButCharactersAndKinematicBodiesDo) {
    BoxCollider* zone = Box("Zone", {0, 1, 0}, {4, 2, 4}, 0, true);
    auto* zoneLog = zone->gameObject().AddComponent<Recorder>();
    Box("Pillar", {0, 1, 0}, {1, 2, 1});  // static inside a static zone: nothing
    // Stands inside the zone but clear of the pillar: its box starts at z = 0.75 and the pillar
    // ends at z = 0.5.
    GameObject* kinematic = Object("Lift", {0, 1, 1});
    kinematic->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    kinematic->AddComponent<Rigidbody>()->SetIsKinematic(true);
    // Starts outside the zone, which ends at x = 2. At z = -1.5 its axis runs inside the zone,
    // which reaches z = -2, and passes beside the pillar.
    GameObject* character = Object("Hero", {10, 0, -1.5f});
    auto* controller = character->AddComponent<CharacterController>();
    controller->center = {0, 1, 0};
    controller->SetHeight(1.8f);
    Steps(2);
    // The pillar overlaps the zone just as the lift does, so its absence from the log shows that
    // static pairs are left out.
    EXPECT_EQ(zoneLog->Transitions(), (Strings{"TriggerEnter:Lift"}));
    // The character walks in (straight, no ground) past the pillar, and out on the far side.
    for (int i = 0; i < 10; ++i) {
        controller->Move({-1, 0, 0});
        Steps(1);
    }
    // Ten moves of 1 m bring the character from x = 10 to x = 0, still inside the zone, so no Exit
    // is due yet.
    EXPECT_EQ(zoneLog->Transitions(), (Strings{"TriggerEnter:Lift", "TriggerEnter:Hero"}));
    for (int i = 0; i < 10; ++i) {
        controller->Move({-1, 0, 0});
        Steps(1);
    }
    EXPECT_NEAR(character->transform().position().x, -10.0f, 1e-4f) << "the zone never blocks";
    // The lift leaves after the character has gone, which fixes the order of the two exits
    // compared below.
    kinematic->transform().SetPosition({0, 20, 0});
    Steps(1);
    EXPECT_EQ(zoneLog->Transitions(),
              (Strings{"TriggerEnter:Lift", "TriggerEnter:Hero", "TriggerExit:Hero", "TriggerExit:Lift"}));
}

TEST_F(PhysicsEvents, ACharacterIgnoresItsOwnChildZonesAndHitboxes) {
    GameObject* character = Object("Hero", {0, 0, 0});
    auto* controller = character->AddComponent<CharacterController>();
    controller->center = {0, 1, 0};
    auto* heroLog = character->AddComponent<Recorder>();
    GameObject* reach = Object("Reach", {0, 1, 0}, &character->transform());
    // The zone is centred on the capsule, so the silence checked below comes from their common
    // owner and not from distance.
    reach->AddComponent<SphereCollider>()->SetIsTrigger(true);
    auto* reachLog = reach->AddComponent<Recorder>();
    GameObject* head = Object("Head", {0, 1.7f, 0}, &character->transform());
    head->AddComponent<SphereCollider>()->SetRadius(0.2f);
    Steps(3);
    EXPECT_TRUE(heroLog->events.empty());
    EXPECT_TRUE(reachLog->events.empty());
    // Someone else's capsule is reported by the same zone.
    GameObject* other = Object("Other", {0.5f, 0, 0});
    // Half a metre from the zone's centre, this capsule overlaps it as the hero's does, but it
    // belongs to another object.
    other->AddComponent<CharacterController>()->center = {0, 1, 0};
    Steps(1);
    EXPECT_EQ(reachLog->Transitions(), (Strings{"TriggerEnter:Other"}));
}

TEST_F(PhysicsEvents, ChildCollidersReportToTheirObjectAndTheBodysObject) {
    Floor();
    GameObject* car = Object("Car", {0, 3, 0});
    GameObject* bumper = Object("Bumper", {0, 3, 0}, &car->transform());
    bumper->AddComponent<BoxCollider>()->SetSize({2, 1, 4});
    // The body sits on the parent, which has no collider of its own; the child's box gives it its
    // shape.
    car->AddComponent<Rigidbody>();
    auto* carLog = car->AddComponent<Recorder>();
    auto* bumperLog = bumper->AddComponent<Recorder>();
    Steps(60);
    EXPECT_EQ(carLog->Count("CollisionEnter:Floor"), 1);
    EXPECT_EQ(bumperLog->Count("CollisionEnter:Floor"), 1);
    // The car's callback still names the child's box as its own side, so a handler on the body can
    // tell which part was hit.
    EXPECT_EQ(carLog->collisions.front().thisCollider, bumper->GetComponent<BoxCollider>());
}

TEST_F(PhysicsEvents, DeactivationEndsAPairWithExitToTheSideThatStays) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4}, 0, true);
    auto* zoneLog = zone->gameObject().AddComponent<Recorder>();
    Rigidbody* ball = Crate("Ball", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    // The ball has to stay where it is, so that deactivation is the one thing that can end the
    // pair.
    ball->SetUseGravity(false);
    auto* ballLog = ball->gameObject().AddComponent<Recorder>();
    Steps(2);
    ball->gameObject().SetActive(false);
    Steps(2);
    EXPECT_EQ(zoneLog->Transitions(), (Strings{"TriggerEnter:Ball", "TriggerExit:Ball"}));
    EXPECT_EQ(ballLog->Transitions(), (Strings{"TriggerEnter:Zone"})) << "an inactive object gets no callbacks";
    ball->gameObject().SetActive(true);
    Steps(1);
    // The old pair ended with the deactivation, so coming back inside the zone counts as a new
    // Enter and not as a Stay.
    EXPECT_EQ(zoneLog->Count("TriggerEnter:Ball"), 2);
}

TEST_F(PhysicsEvents, ObjectsDestroyedInTheMiddleOfAStepAreSkippedSafely) {
    BoxCollider* zone = Box("Mine", {0, 0, 0}, {4, 4, 4}, 0, true);
    auto* zoneLog = zone->gameObject().AddComponent<Recorder>();
    std::vector<Rigidbody*> balls;
    std::vector<Ref<GameObject>> alive;
    for (int i = 0; i < 3; ++i) {
        // The balls sit at x = -1, 0 and 1 and are 0.5 m wide. They do not touch each other, and
        // all three are inside the zone from the first step.
        Rigidbody* b = Crate("Ball" + std::to_string(i), {static_cast<float>(i) - 1.0f, 0, 0}, {0.5f, 0.5f, 0.5f});
        b->SetUseGravity(false);
        b->gameObject().AddComponent<Recorder>();
        balls.push_back(b);
        // Unlike the raw pointers in balls, a Ref tests false once its object is destroyed, so it
        // can still be asked afterwards.
        alive.emplace_back(&b->gameObject());
    }
    // The mine destroys everything that enters it, at once or at the end of the frame.
    zoneLog->onTriggerEnter = [&](Collider& other) {
        // Ball1 goes at once, while its own Enter is still waiting its turn in the same step.
        // After this balls[1] must not be used.
        if (other.gameObject().name() == "Ball0") world.DestroyImmediate(&balls[1]->gameObject());
        // This destruction is deferred, so Ball2 remains valid for the rest of its own callback.
        if (other.gameObject().name() == "Ball2") world.Destroy(&other.gameObject());
    };
    Steps(1);
    // Ball0 came first (created first); Ball1 was gone before its turn; Ball2 was destroyed
    // later in the frame, after it had its own enter.
    EXPECT_EQ(zoneLog->Count("TriggerEnter:Ball0"), 1);
    EXPECT_EQ(zoneLog->Count("TriggerEnter:Ball1"), 0);
    EXPECT_EQ(zoneLog->Count("TriggerEnter:Ball2"), 1);
    EXPECT_TRUE(alive[0]);
    EXPECT_FALSE(alive[1]);
    EXPECT_FALSE(alive[2]);
    Steps(3);
    EXPECT_EQ(zoneLog->Transitions(), (Strings{"TriggerEnter:Ball0", "TriggerEnter:Ball2"}))
        << "destroyed partners get no exit";
    // One Stay for each of the three later steps; the step that delivered Enter adds none.
    EXPECT_EQ(zoneLog->Count("TriggerStay:Ball0"), 3);
}

TEST_F(PhysicsEvents, TagsAreReadThroughTheObject) {
    BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4}, 0, true);
    auto* zoneLog = zone->gameObject().AddComponent<Recorder>();
    int players = 0;
    // The tag is read when the callback runs, so setting it after the collider was created, but
    // before the step, is early enough.
    zoneLog->onTriggerEnter = [&](Collider& other) { players += other.CompareTag("Player") ? 1 : 0; };
    Rigidbody* a = Crate("A", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    // The untagged ball enters in the same step, so a comparison that matched everything would
    // count 2.
    Rigidbody* b = Crate("B", {1, 0, 0}, {0.5f, 0.5f, 0.5f});
    a->gameObject().SetTag("Player");
    a->SetUseGravity(false);
    b->SetUseGravity(false);
    Steps(1);
    EXPECT_EQ(players, 1);
}

}  // namespace
