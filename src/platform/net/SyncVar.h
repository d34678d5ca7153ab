#pragma once
// A synchronized field of a NetworkBehaviour: written by the server through its setter,
// which marks the field's dirty bit and, on a host, runs the change hook; read everywhere.
// Fields are declared in order with their bits; a derived class continues the sequence of
// its base (the base's bits first). Clients receive the value and run the hook.
//
//   SyncVar<std::uint8_t> HP{this, 0x01, 100, &DamageManager::OnHPChanged};
//   SyncVar<QuantizedVector3<-4096, 4096, std::centi>> positionSync{this, 0x100};
//
// Each bit is checked as the field registers: a single bit, not used before in the class,
// above every bit before it (through the class hierarchy). A field that fails is logged
// and never synchronized. Exact fields keep their exact value and travel in the dirty-mask
// updates; fields of a quantized type (NetQuantize.h) are movement: their value is rounded
// to the declared step when set, and they travel in each client's movement snapshots as
// deltas against what that client acknowledged.

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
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
    // How the field travels, for the protocol fingerprint.
    virtual std::string WireType() const = 0;

    // ---- Movement fields (0 components: an exact field) ----
    virtual int QuantizedComponents() const { return 0; }
    virtual std::uint32_t StepCount() const { return 0; }  // the largest step index
    virtual bool Wraps() const { return false; }
    virtual std::uint32_t StepIndex(int) const { return 0; }
    // Client: takes new step indices (each at most StepCount()); runs the hook on a change.
    virtual void ApplyStepIndices(const std::uint32_t*) {}

protected:
    void MarkChanged();          // sets the dirty bit (server side)
    bool ShouldRunHook() const;  // the setter's hook runs on a host (server with its own client)
    NetworkBehaviour* owner_;
    std::uint64_t bit_;
};

template <class T>
struct SyncValueOf {
    using type = T;
};
template <Quantized T>
struct SyncValueOf<T> {
    using type = typename T::Value;
};

template <class T>
class SyncVar : public SyncVarBase {
public:
    // What the game reads and writes: T, or the plain value of a quantized T.
    using Value = typename SyncValueOf<T>::type;
    static constexpr bool kQuantized = Quantized<T>;

    template <class C>
    SyncVar(C* owner, std::uint64_t bit, Value initial = Value{}) : SyncVarBase(owner, bit), value_(std::move(initial)) {}

    template <class C, class H>
    SyncVar(C* owner, std::uint64_t bit, Value initial, void (C::*hook)(H))
        : SyncVarBase(owner, bit), value_(std::move(initial)) {
        hook_ = [owner, hook](const Value& v) { (owner->*hook)(v); };
    }

    const Value& Get() const {
        if constexpr (kQuantized) return value_.value;
        else return value_;
    }
    operator const Value&() const { return Get(); }
    const Value* operator->() const { return &Get(); }

    // Marks the field dirty only when the (rounded) value changes.
    void Set(const Value& value) {
        T incoming(value);
        if (value_ == incoming) return;
        value_ = std::move(incoming);
        MarkChanged();
        if (hook_ && ShouldRunHook()) hook_(Get());
    }
    SyncVar& operator=(const Value& value) {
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
        if (runHook && changed && hook_) hook_(Get());
    }
    std::string WireType() const override {
        if constexpr (kQuantized) return T::Describe();
        else return typeid(T).name();
    }

    int QuantizedComponents() const override {
        if constexpr (kQuantized) return T::kComponents;
        else return 0;
    }
    std::uint32_t StepCount() const override {
        if constexpr (kQuantized) return T::Steps();
        else return 0;
    }
    bool Wraps() const override {
        if constexpr (kQuantized) return T::kWraps;
        else return false;
    }
    std::uint32_t StepIndex(int c) const override {
        if constexpr (kQuantized) return value_.Index(c);
        else return 0;
    }
    void ApplyStepIndices(const std::uint32_t* indices) override {
        if constexpr (kQuantized) {
            T incoming = value_;
            for (int c = 0; c < T::kComponents; ++c) incoming.SetIndex(c, indices[c]);
            if (incoming == value_) return;
            value_ = incoming;
            if (hook_) hook_(Get());
        }
    }

private:
    T value_;
    std::function<void(const Value&)> hook_;
};
