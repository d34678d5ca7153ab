/*
 * Drives each started routine as a stack of coroutine frames. Start takes the frame out of the
 * Routine and runs it to its first wait; Step then resumes the entries whose wait is over. A
 * running routine can itself call Start or Stop, so while running_ is above zero stopping only
 * marks entries, and they are erased when the count returns to zero.
 */
#include "platform/scene/RoutineScheduler.h"

#include <algorithm>

#include "platform/scene/World.h"

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_) DestroyEntry(e);
}

void RoutineScheduler::DestroyEntry(Entry& entry) {
    // Innermost first, because a child's frame can refer to values held in its parent's frame.
    for (auto it = entry.stack.rbegin(); it != entry.stack.rend(); ++it)
        if (*it) it->destroy();
    entry.stack.clear();
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    Entry entry{nextId_++, Ref<Component>(&owner), {h}};
    ++running_;
    const bool alive = Run(entry);
    --running_;
    if (!alive) {
        DestroyEntry(entry);
        return {};
    }
    const RoutineHandle handle{entry.id};
    entries_.push_back(std::move(entry));
    return handle;
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    for (auto& e : entries_)
        if (e.id == handle.id) e.stopped = true;
    if (running_ == 0) EraseStopped();
}

void RoutineScheduler::StopAll(const Component& owner) {
    // Entries whose owner is already gone are marked as well, since no later call could match them
    // by owner.
    for (auto& e : entries_)
        if (e.owner.Get() == &owner || !e.owner) e.stopped = true;
    if (running_ == 0) EraseStopped();
}

void RoutineScheduler::StopAllOf(const GameObject& object) {
    for (auto& e : entries_)
        if (!e.owner || &e.owner->gameObject() == &object) e.stopped = true;
    if (running_ == 0) EraseStopped();
}

bool RoutineScheduler::Ready(const Routine::promise_type& p) const {
    switch (p.wait) {
        case Routine::WaitKind::None: return true;
        // A routine suspended in frame 7 is ready from frame 8 on.
        case Routine::WaitKind::Frame: return world_.frameCount() > p.frame;
        // Seconds{1.0f} awaited at time 2.5 sets resumeAt to 3.5.
        case Routine::WaitKind::Time: return world_.time() >= p.resumeAt;
        case Routine::WaitKind::Condition: return !p.condition || p.condition();
        case Routine::WaitKind::Child: return false;  // the child runs instead
    }
    return true;
}

bool RoutineScheduler::Run(Entry& entry) {
    // Resume the innermost routine; a finished one hands control back to its parent at
    // once, and a new child starts at once, so nesting costs no extra frames.
    while (!entry.stack.empty()) {
        Routine::Handle top = entry.stack.back();
        auto& promise = top.promise();
        if (promise.wait == Routine::WaitKind::Child) {
            Routine::Handle child = promise.child;
            // The handle moves from the promise to the stack, so the child is started once and
            // DestroyEntry can reach it.
            promise.child = {};
            promise.wait = Routine::WaitKind::None;
            if (child) {
                entry.stack.push_back(child);
                continue;
            }
        }
        if (!Ready(promise)) return true;
        // Cleared before resuming, because the next co_await writes the new wait into the same
        // promise.
        promise.wait = Routine::WaitKind::None;
        promise.condition = nullptr;
        top.resume();
        // The routine may have been stopped during resume; its frames stay on the stack for the
        // caller to destroy through DestroyEntry.
        if (entry.stopped) return false;
        if (!top.done()) {
            if (promise.wait == Routine::WaitKind::Child) continue;
            return true;
        }
        top.destroy();
        // The parent's wait was reset when the child was pushed, so the next pass resumes it.
        entry.stack.pop_back();
    }
    return false;
}

void RoutineScheduler::Step() {
    ++running_;
    // Routines started during this step wait for the next one (they already ran once).
    const size_t count = entries_.size();
    for (size_t i = 0; i < count && i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.stopped) continue;
        Component* owner = e.owner.Get();
        if (!owner || owner->IsBeingDestroyed() || !owner->gameObject().activeInHierarchy()) {
            e.stopped = true;
            continue;
        }
        if (!Run(e)) e.stopped = true;
    }
    --running_;
    if (running_ == 0) EraseStopped();
}

void RoutineScheduler::EraseStopped() {
    std::erase_if(entries_, [](Entry& e) {
        if (!e.stopped) return false;
        DestroyEntry(e);
        return true;
    });
}
