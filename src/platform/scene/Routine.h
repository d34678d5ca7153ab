#pragma once
// Routines over frames: C++20 coroutines that a component starts and the world resumes
// once per frame, after Update, until they finish.
//
//   Routine Countdown() {
//       for (int i = 10; i > 0; --i) co_await Seconds{1.0f};
//       co_await NextFrame{};
//       co_await WaitUntil{[this] { return ready; }};
//       co_await OtherRoutine();   // runs another routine to its end
//   }
//   StartRoutine(Countdown());
//
// A routine runs at once up to its first co_await when started. Seconds are game time
// (the world's clock), so routines run on the manual clock in tests. A routine ends when
// it returns, when its component or object is destroyed, when its object is deactivated,
// or when it is stopped; an exception escaping it is logged and ends it.

#include <coroutine>
#include <cstdint>
#include <functional>

struct NextFrame {};
struct Seconds {
    float value = 0.0f;
};
struct WaitUntil {
    std::function<bool()> condition;
};

struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind { None, Frame, Time, Condition, Child };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        std::uint64_t frame = 0;  // resume in a frame after this one
        double resumeAt = 0.0;
        std::function<bool()> condition;
        Handle child;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(Seconds s);
        std::suspend_always await_transform(WaitUntil w);
        std::suspend_always await_transform(Routine&& child);
    };

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    Handle handle_;
};
