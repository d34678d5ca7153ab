/*
 * Owns a coroutine frame and records what each co_await waits for. The await_transform overloads
 * store the wait in the promise and suspend; RoutineScheduler reads it later to decide when to
 * resume. Moving a Routine empties the source, so a frame is destroyed by one owner.
 */
#include "platform/scene/Routine.h"

#include <exception>

#include "platform/log/Log.h"
#include "platform/scene/World.h"

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = other.handle_;
        other.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

void Routine::promise_type::unhandled_exception() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        Log::Exception(std::string("Routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Exception("Routine ended by an unknown exception");
    }
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    wait = WaitKind::Frame;
    frame = World::Current().frameCount();
    return {};
}

std::suspend_always Routine::promise_type::await_transform(Seconds s) {
    wait = WaitKind::Time;
    resumeAt = World::Current().time() + static_cast<double>(s.value);
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
    wait = WaitKind::Condition;
    condition = std::move(w.condition);
    return {};
}

std::suspend_always Routine::promise_type::await_transform(Routine&& child) {
    wait = WaitKind::Child;
    // Release empties the awaited Routine, so its destructor leaves the child's frame alive for
    // the scheduler, which takes the handle from here.
    this->child = child.Release();
    return {};
}
