#pragma once
// A list of callbacks with subscription ids. A callback may subscribe or unsubscribe
// (itself or others) while the signal is being emitted.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class Signal {
public:
    using Id = std::uint64_t;
    using Fn = std::function<void(Args...)>;

    Id Subscribe(Fn fn) {
        const Id id = nextId_++;
        slots_.push_back({id, std::move(fn)});
        return id;
    }
    void Unsubscribe(Id id) {
        for (auto& s : slots_)
            if (s.id == id) s.fn = nullptr;
        if (emitting_ == 0) Compact();
    }
    void Emit(Args... args) {
        ++emitting_;
        const size_t count = slots_.size();  // callbacks added while emitting wait for the next Emit
        for (size_t i = 0; i < count; ++i) {
            if (slots_[i].fn) {
                auto fn = slots_[i].fn;
                fn(args...);
            }
        }
        if (--emitting_ == 0) Compact();
    }
    size_t Count() const {
        size_t n = 0;
        for (auto& s : slots_) n += s.fn ? 1 : 0;
        return n;
    }

private:
    struct Slot {
        Id id;
        Fn fn;
    };
    void Compact() {
        std::erase_if(slots_, [](const Slot& s) { return !s.fn; });
    }
    std::vector<Slot> slots_;
    Id nextId_ = 1;
    int emitting_ = 0;
};
