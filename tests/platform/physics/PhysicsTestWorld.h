/*
 * Gives each test a world of its own and makes it current, so that the static Physics calls, which
 * name no world, act on what the helpers have placed. The shape helpers return the component, from
 * which a test reaches its object through gameObject(). Colliders are placed without a Rigidbody
 * and so stay static, except those made by Crate. Time moves only when a test calls Steps.
 */
#pragma once
// A small physics scene on the manual clock: helpers that place colliders and bodies.

#include <string>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/World.h"

struct PhysicsTestWorld {
    World world;

    PhysicsTestWorld() { world.MakeCurrent(); }

    GameObject* Object(const std::string& name, const Vector3& position, Transform* parent = nullptr) {
        GameObject* o = world.CreateObject(name, parent);
        // Set after the parent is attached: the position is in world space, not relative to the
        // parent.
        o->transform().SetPosition(position);
        return o;
    }
    BoxCollider* Box(const std::string& name, const Vector3& position, const Vector3& size, int layer = 0,
                     bool trigger = false) {
        GameObject* o = world.CreateObject(name);
        o->transform().SetPosition(position);
        o->SetLayer(layer);
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return box;
    }
    // A 200 m square floor whose top is at y = 0.
    BoxCollider* Floor(int layer = 0) { return Box("Floor", {0, -0.5f, 0}, {200, 1, 200}, layer); }
    SphereCollider* Sphere(const std::string& name, const Vector3& position, float radius) {
        GameObject* o = world.CreateObject(name);
        o->transform().SetPosition(position);
        auto* s = o->AddComponent<SphereCollider>();
        s->SetRadius(radius);
        return s;
    }
    // A dynamic box of `size` with a Rigidbody of `mass`.
    Rigidbody* Crate(const std::string& name, const Vector3& position, const Vector3& size, float mass = 1.0f) {
        GameObject* o = world.CreateObject(name);
        o->transform().SetPosition(position);
        o->AddComponent<BoxCollider>()->SetSize(size);
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetMass(mass);
        return rb;
    }
    PhysicsWorld& physics() { return PhysicsWorld::Of(world); }
    // Each pass advances the clock by 0.02 s, so 50 steps are one second.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Advance(0.02f);
    }
};
