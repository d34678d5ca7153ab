#pragma once
// Runs the routines of one world: each frame, after Update, every routine whose wait is
// over is resumed. A routine whose owner is gone or inactive is destroyed unfinished.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/scene/Object.h"
#include "platform/scene/Routine.h"

class Component;
class World;

class RoutineScheduler {
public:
    explicit RoutineScheduler(World& world) : world_(world) {}
    ~RoutineScheduler();

    // Runs the routine up to its first wait; returns a handle unless it already finished.
    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(const RoutineHandle& handle);
    void StopAll(const Component& owner);
    void StopAllOf(const class GameObject& object);  // the object's components only
    void Step();
    size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        std::uint64_t id;
        Ref<Component> owner;
        std::vector<Routine::Handle> stack;  // innermost routine last
        bool stopped = false;
    };
    bool Ready(const Routine::promise_type& p) const;
    // Resumes the innermost routine and unwinds finished ones; false when the entry is done.
    bool Run(Entry& entry);
    static void DestroyEntry(Entry& entry);
    void EraseStopped();

    World& world_;
    std::deque<Entry> entries_;  // deque: starting a routine while stepping keeps references valid
    std::uint64_t nextId_ = 1;
    int running_ = 0;  // routines are running: finished entries are erased later
};
