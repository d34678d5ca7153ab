#pragma once
// A synchronized field of a NetworkBehaviour: written by the server through its setter,
// which marks the field's dirty bit and, on a host, runs the change hook; read everywhere.
// Fields are declared in order with their bits; a derived class continues the sequence of
// its base (the base's bits first). Clients receive the value and run the hook.
//
//   SyncVar<std::uint8_t> HP{this, 0x01, 100, &DamageManager::OnHPChanged};

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/net/NetSerialize.h"

class NetworkBehaviour;

class SyncVarBase {
public:
    SyncVarBase(NetworkBehaviour* owner, std::uint64_t bit);
    virtual ~SyncVarBase() = default;
    SyncVarBase(const SyncVarBase&) = delete;
    SyncVarBase& operator=(const SyncVarBase&) = delete;

    std::uint64_t Bit() const { return bit_; }
    virtual void Write(NetWriter& w) const = 0;
    // Reads a value sent by the server; runs the hook when `runHook` and the value changed.
    virtual void Read(NetReader& r, const NetLimits& limits, bool runHook) = 0;

protected:
    void MarkChanged();          // sets the dirty bit (server side)
    bool ShouldRunHook() const;  // the setter's hook runs on a host (server with its own client)
    NetworkBehaviour* owner_;
    std::uint64_t bit_;
};

template <class T>
class SyncVar : public SyncVarBase {
public:
    template <class C>
    SyncVar(C* owner, std::uint64_t bit, T initial = T{}) : SyncVarBase(owner, bit), value_(std::move(initial)) {}

    template <class C, class H>
    SyncVar(C* owner, std::uint64_t bit, T initial, void (C::*hook)(H))
        : SyncVarBase(owner, bit), value_(std::move(initial)) {
        hook_ = [owner, hook](const T& v) { (owner->*hook)(v); };
    }

    const T& Get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    // Marks the field dirty only when the value changes.
    void Set(const T& value) {
        if (value_ == value) return;
        value_ = value;
        MarkChanged();
        if (hook_ && ShouldRunHook()) hook_(value_);
    }
    SyncVar& operator=(const T& value) {
        Set(value);
        return *this;
    }

    void Write(NetWriter& w) const override { NetWrite(w, value_); }
    void Read(NetReader& r, const NetLimits& limits, bool runHook) override {
        T incoming{};
        NetRead(r, incoming, limits, "synchronized field");
        if (r.Failed()) return;
        const bool changed = !(incoming == value_);
        value_ = std::move(incoming);
        if (runHook && changed && hook_) hook_(value_);
    }

private:
    T value_;
    std::function<void(const T&)> hook_;
};
