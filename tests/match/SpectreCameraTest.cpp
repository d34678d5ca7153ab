// The spectator camera follows what it is told to look at, a dead body's ragdoll root once
// the body has one, and a new target from where that target is.
#include <gtest/gtest.h>

#include "characters/RagdollReplace.h"
#include "match/SpectreCamera.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"

namespace {

TEST(SpectreCamera, FollowsTheRagdollOfItsTargetThenTheNextTargetItself) {
    World world;
    WorldScope scope(world);
    GameObject* camera = world.CreateObject("Spectre");
    auto* spectre = camera->AddComponent<SpectreCamera>();
    GameObject* body = world.CreateObject("Body");
    body->transform().SetPosition(Vector3(10, 0, 0));
    GameObject* limb = world.CreateObject("Hips");
    limb->transform().SetPosition(Vector3(12, 0, 1));
    body->AddComponent<RagdollReplace>()->RootRagdoll.Reset(limb);
    world.SendMessage(*camera, "LookingAtObject", body);
    world.Advance(0.02f);
    EXPECT_EQ(camera->transform().position(), Vector3(12, 0, 1) + spectre->PositionOffset) << "the ragdoll's root";

    // The next player it watches is alive and has no ragdoll: the camera goes to it and
    // keeps up with it as it walks.
    GameObject* survivor = world.CreateObject("Survivor");
    survivor->transform().SetPosition(Vector3(-40, 0, 5));
    world.SendMessage(*camera, "LookingAtObject", survivor);
    world.Advance(0.02f);
    EXPECT_EQ(camera->transform().position(), Vector3(-40, 0, 5) + spectre->PositionOffset);
    survivor->transform().SetPosition(Vector3(-38, 0, 5));
    world.Advance(0.02f);
    EXPECT_EQ(camera->transform().position(), Vector3(-38, 0, 5) + spectre->PositionOffset);
}

}  // namespace
