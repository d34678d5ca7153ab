#pragma once
// A long-lived engine service plugged into a world's frame (physics, network, renderer,
// input, GUI back end). The world calls the hooks in this order within one frame:
//   BeginFrame (input) -> [FixedUpdates, then PhysicsStep] x N -> Update -> timers, routines
//   -> LateUpdate -> Network -> Render -> BeginGui, OnGUI passes, EndGui -> end of frame.
// Systems run in ascending Order() within each hook.

class World;

class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    virtual int Order() const { return 0; }
    virtual void BeginFrame(World&) {}
    virtual void PhysicsStep(World&, float /*fixedDeltaTime*/) {}
    virtual void Network(World&) {}
    virtual void Render(World&) {}
    virtual void BeginGui(World&) {}
    virtual void EndGui(World&) {}
    // Objects are about to be freed (end of frame or scene change): drop any pointers to them.
    virtual void OnObjectDestroyed(World&, class GameObject&) {}
    virtual void OnQuit(World&) {}
};
