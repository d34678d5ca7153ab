#pragma once
// One manual-clock world with characters built in code. A character's network identity is
// set by hand: "host" (server with its own client; the character is the host's own when it
// has owner 0), "server" (no client) or "remote" (a client copy owned by someone else).
// Commands called on a host run at once; broadcasts run here (no session is running).

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "characters/FPSRayActive.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/World.h"

enum class Side { Host, HostOwned, Server, Remote };

// Records what a character hands to the match rules' object (chat lines, scores).
class RulesRecorder : public Component {
public:
    std::vector<std::string> lines;
    int deads = 0, scores = 0, updates = 0;
    void AddLog(std::string text) { lines.push_back(std::move(text)); }
    void AddDead(const struct ScoreEvent&) { ++deads; }
    void AddScore(const struct ScoreEvent&) { ++scores; }
    void UpdateScore(const struct ScoreEvent&) { ++updates; }
};

class CharacterWorld : public ::testing::Test {
protected:
    World world;
    WorldScope scope{world};

    static void Identify(GameObject& o, Side side, int netId = 1) {
        auto* id = o.AddComponent<NetworkIdentity>();
        id->netId = static_cast<NetworkId>(netId);
        id->isServer = side != Side::Remote;
        id->isClient = side == Side::Host || side == Side::HostOwned || side == Side::Remote;
        id->connectionToClient = side == Side::HostOwned ? 0 : -1;
    }

    static void AddAnimatorParameters(Animator& a) {
        for (const char* f : {"Velocity", "SideVelocity"}) a.AddParameter(f, AnimatorParameterType::Float);
        for (const char* i : {"Shoot_Type", "BodyState", "StateAnimation"}) a.AddParameter(i, AnimatorParameterType::Int);
        for (const char* t : {"Shoot", "Jump", "Reload", "Attacking"}) a.AddParameter(t, AnimatorParameterType::Trigger);
    }

    // A character of kind T with an animator, an audio source and a ray component.
    template <class T>
    T* Make(const std::string& name, Side side, const Vector3& position = Vector3(0), int netId = 1) {
        GameObject* o = world.CreateObject(name);
        o->SetActive(false);  // everything in place before Awake
        o->transform().SetPosition(position);
        Identify(*o, side, netId);
        AddAnimatorParameters(*o->AddComponent<Animator>());
        o->AddComponent<AudioSource>()->playOnAwake = false;
        o->AddComponent<FPSRayActive>();
        T* c = o->AddComponent<T>();
        o->SetActive(true);
        return c;
    }

    static std::shared_ptr<const AudioClip> Clip(const std::string& name) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = name;
        clip->data.assign(2205, 0);
        return clip;
    }

    void Frames(int n, float dt = 0.02f) { world.AdvanceFrames(n, dt); }
};
