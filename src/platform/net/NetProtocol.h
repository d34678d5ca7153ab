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

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <typeindex>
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
    // Decodes the parameters and runs the body; false when they do not decode.
    std::function<bool(NetworkBehaviour& target, NetReader& r, const NetLimits& limits)> invokeFromWire;
};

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
    f.invokeFromWire = [fn](NetworkBehaviour& target, NetReader& r, const NetLimits& limits) {
        std::tuple<std::decay_t<P>...> args;
        std::apply([&](auto&... a) { (NetRead(r, a, limits, "parameter"), ...); }, args);
        if (r.Failed()) return false;
        r.ExpectEnd("parameters");
        if (r.Failed()) return false;
        std::apply([&](auto&... a) { (static_cast<C&>(target).*fn)(a...); }, args);
        return true;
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
};

#define KORVO_NETWORK(T, ...)                                                     \
    namespace {                                                                   \
    [[maybe_unused]] const bool KORVO_CONCAT(korvoNetwork_, T) =                  \
        NetProtocols::Register(typeid(T), std::vector<NetFunction>{__VA_ARGS__}); \
    }
