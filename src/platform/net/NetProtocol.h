#pragma once
// The network functions of a networked class, declared once next to the class:
//
//   KORVO_NETWORK(DamageManager,
//       NetCommand(&DamageManager::CmdRespawn, "CmdRespawn", Accept::FromOwner),
//       NetCommand(&DamageManager::CmdOnDead, "CmdOnDead", Accept::ServerOnly),
//       NetBroadcast(&DamageManager::RpcODead, "RpcODead"),
//       NetTarget(&DamageManager::TargetRank, "TargetRank"));
//
// Commands go from a client to the server and run only if the acceptance rule holds;
// broadcasts go from the server to every client; targets to one client. Parameters are
// typed by the member function and decoded with the limits of NetSerialize.h; a message
// whose parameters do not decode is refused before the body runs. A derived class's
// functions follow those of its base.
//
// Parameters may carry their ranges in the declaration, in order (a number must lie in
// [min, max]; a vector's components too; a string's or a list's length in bytes or items):
//
//   NetCommand(&CharacterSystem::CmdChangeState, "CmdChangeState").Ranges({{"state", 0, 2}})
//
// A call from the wire with a value outside its range is refused before the body runs,
// with a log naming the function, the parameter and the value. (A host's own calls run at
// once, unchecked, like every other call the server makes on itself.)
//
// The protocol fingerprint hashes every networked class's declaration (its functions with
// their parameter types and ranges, its synchronized fields with their bits and wire types);
// a client and a server of different builds tell each other apart by it.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/net/NetSerialize.h"
#include "platform/net/NetTypes.h"
#include "platform/scene/ComponentType.h"

class NetworkBehaviour;
class ComponentType;

enum class NetFunctionKind : std::uint8_t { Command, Broadcast, Target };

enum class Accept : std::uint8_t {
    FromOwner,   // only from the connection that owns the object
    FromAnyone,  // from any ready connection (the body must check what it needs)
    ServerOnly,  // never from a client; the server may call it on itself
};

struct NetParamRange {
    const char* name = "";
    double min = -1e300;
    double max = 1e300;
};

enum class NetInvokeResult : std::uint8_t { Ran, Malformed, OutOfRange };

struct NetFunction {
    std::string name;
    NetFunctionKind kind = NetFunctionKind::Command;
    Accept accept = Accept::FromOwner;
    std::string key;  // the member function pointer's bytes: finds the entry from a call site
    // Reliable (ordered) by default; frequent state reports may go unreliable and sequenced,
    // where a late report is dropped rather than delivered out of order.
    NetChannel channel = NetChannel::Reliable;
    // Commands: the session phases (bits of NetworkManager::SessionPhaseMask) it may run in;
    // 0 for any. Declared with InPhases.
    std::uint32_t phases = 0;
    std::string signature;              // the parameter types, for the fingerprint
    std::vector<NetParamRange> ranges;  // of the first parameters, in order
    // Decodes the parameters, checks their ranges and runs the body. Malformed: `r` failed;
    // OutOfRange: `refusal` names the parameter and its value.
    std::function<NetInvokeResult(const NetFunction& self, NetworkBehaviour& target, NetReader& r,
                                  const NetLimits& limits, std::string& refusal)>
        invokeFromWire;

    NetFunction Ranges(std::vector<NetParamRange> list) && {
        ranges = std::move(list);
        return std::move(*this);
    }
};

namespace netprotocol {
std::string Number(double v);  // shortest readable form ("500", "0.25")
// Whether `v` lies in `range`; `shown` gets the value as text when it does not.
template <class T>
bool InRange(const T& v, const NetParamRange& range, std::string& shown) {
    auto check = [&](double x) {
        if (x >= range.min && x <= range.max) return true;
        shown = Number(x);
        return false;
    };
    using D = std::decay_t<T>;
    if constexpr (std::is_enum_v<D>) return check(static_cast<double>(static_cast<std::underlying_type_t<D>>(v)));
    else if constexpr (std::is_arithmetic_v<D>) return check(static_cast<double>(v));
    else if constexpr (std::is_same_v<D, Vector3>) return check(v.x) && check(v.y) && check(v.z);
    else if constexpr (std::is_same_v<D, std::string>) return check(static_cast<double>(v.size()));
    else if constexpr (Quantized<D>) return InRange(v.value, range, shown);
    else if constexpr (requires { v.size(); }) return check(static_cast<double>(v.size()));
    else return true;
}
}  // namespace netprotocol

// The bytes of a member function pointer, to find its declaration from a call.
template <class M>
std::string NetFunctionKey(M member) {
    std::string key(sizeof(M), '\0');
    std::memcpy(key.data(), &member, sizeof(M));
    return key;
}

template <class C, class... P>
NetFunction MakeNetFunction(void (C::*fn)(P...), const char* name, NetFunctionKind kind, Accept accept) {
    NetFunction f;
    f.name = name;
    f.kind = kind;
    f.accept = accept;
    f.key = NetFunctionKey(fn);
    f.signature = typeid(std::tuple<std::decay_t<P>...>).name();
    f.invokeFromWire = [fn](const NetFunction& self, NetworkBehaviour& target, NetReader& r, const NetLimits& limits,
                            std::string& refusal) {
        std::tuple<std::decay_t<P>...> args;
        std::apply([&](auto&... a) { (NetRead(r, a, limits, "parameter"), ...); }, args);
        if (r.Failed()) return NetInvokeResult::Malformed;
        r.ExpectEnd("parameters");
        if (r.Failed()) return NetInvokeResult::Malformed;
        std::size_t i = 0;
        bool inRange = true;
        std::apply(
            [&](const auto&... a) {
                ((inRange = inRange && (i >= self.ranges.size() || [&] {
                                 std::string shown;
                                 if (netprotocol::InRange(a, self.ranges[i], shown)) return true;
                                 refusal = std::string("parameter ") + self.ranges[i].name + " = " + shown + " outside [" +
                                           netprotocol::Number(self.ranges[i].min) + ", " +
                                           netprotocol::Number(self.ranges[i].max) + "]";
                                 return false;
                             }()),
                  ++i),
                 ...);
            },
            args);
        if (!inRange) return NetInvokeResult::OutOfRange;
        std::apply([&](auto&... a) { (static_cast<C&>(target).*fn)(a...); }, args);
        return NetInvokeResult::Ran;
    };
    return f;
}

template <class C, class... P>
NetFunction NetCommand(void (C::*fn)(P...), const char* name, Accept accept = Accept::FromOwner,
                       NetChannel channel = NetChannel::Reliable) {
    NetFunction f = MakeNetFunction(fn, name, NetFunctionKind::Command, accept);
    f.channel = channel;
    return f;
}
template <class C, class... P>
NetFunction NetBroadcast(void (C::*fn)(P...), const char* name, NetChannel channel = NetChannel::Reliable) {
    NetFunction f = MakeNetFunction(fn, name, NetFunctionKind::Broadcast, Accept::ServerOnly);
    f.channel = channel;
    return f;
}
template <class C, class... P>
NetFunction NetTarget(void (C::*fn)(P...), const char* name, NetChannel channel = NetChannel::Reliable) {
    NetFunction f = MakeNetFunction(fn, name, NetFunctionKind::Target, Accept::ServerOnly);
    f.channel = channel;
    return f;
}

// A command that runs only in the given session phases (a mask of the game's phase bits).
inline NetFunction InPhases(NetFunction f, std::uint32_t phases) {
    f.phases = phases;
    return f;
}

class NetProtocols {
public:
    static bool Register(std::type_index type, std::vector<NetFunction> functions);
    // Every function of the type and its bases (base first), as indexed on the wire.
    static const std::vector<const NetFunction*>& Of(const ComponentType* type);
    // The index of the function with this key in Of(type), or -1.
    static int IndexOf(const ComponentType* type, const std::string& key);
    // The hash of every networked class's declaration (computed once; a class whose
    // synchronized fields failed their bit checks is logged by name here).
    static std::uint64_t Fingerprint();
    // The declaration text the fingerprint hashes, one line per class (for diagnostics).
    static std::string Description();
};

#define KORVO_NETWORK(T, ...)                                                     \
    namespace {                                                                   \
    [[maybe_unused]] const bool KORVO_CONCAT(korvoNetwork_, T) =                  \
        NetProtocols::Register(typeid(T), std::vector<NetFunction>{__VA_ARGS__}); \
    }
