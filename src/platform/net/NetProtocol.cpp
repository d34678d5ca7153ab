/*
 * Keeps the network functions each class registers and turns them into the two things peers must
 * agree on: a function's index within its type and the hash of all declarations. Register fills
 * the per-class lists, Of flattens them along the base chain and caches the result, and IndexOf
 * searches that flat list. Describe writes sorted text from the same lists plus each class's
 * synchronized fields, and Fingerprint hashes it.
 */
#include "platform/net/NetProtocol.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/log/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/ComponentType.h"

namespace {
struct ProtocolRegistry {
    std::map<std::type_index, std::vector<NetFunction>> own;
    // Points into the vectors of `own`, so it holds only as long as those vectors do not grow.
    std::unordered_map<const ComponentType*, std::vector<const NetFunction*>> flattened;
};
// Built on first use, so registrations that run during static initialization find it ready in
// whatever order the source files start up.
ProtocolRegistry& Registry() {
    static ProtocolRegistry r;
    return r;
}
}  // namespace

bool NetProtocols::Register(std::type_index type, std::vector<NetFunction> functions) {
    auto& own = Registry().own[type];
    for (auto& f : functions) own.push_back(std::move(f));
    // Appending may have moved the functions the cached lists point to, and derived types' lists
    // may now be incomplete. References returned earlier by Of end here too.
    Registry().flattened.clear();
    return true;
}

const std::vector<const NetFunction*>& NetProtocols::Of(const ComponentType* type) {
    auto& flat = Registry().flattened;
    auto it = flat.find(type);
    if (it != flat.end()) return it->second;
    std::vector<const ComponentType*> chain;
    for (const ComponentType* t = type; t; t = t->Base()) chain.push_back(t);
    std::vector<const NetFunction*> list;
    // The chain was gathered from derived to base, so it is walked backwards. With 2 functions in
    // the base and 3 in the derived class, the derived ones get indices 2 to 4.
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        auto own = Registry().own.find((*c)->type);
        if (own == Registry().own.end()) continue;
        for (auto& f : own->second) list.push_back(&f);
    }
    return flat.emplace(type, std::move(list)).first->second;
}

int NetProtocols::IndexOf(const ComponentType* type, const std::string& key) {
    const auto& list = Of(type);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->key == key) return static_cast<int>(i);
    return -1;
}

std::string netprotocol::Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

namespace {

// Changes whenever the session's own messages change meaning.
constexpr const char* kSessionRevision = "korvo-session 2: interest, movement snapshots, hello";

// The walk starts at the type itself, so NetworkBehaviour counts as networked; a null type gives
// false.
bool IsNetworked(const ComponentType* type) {
    const ComponentType* base = ComponentTypes::Of<NetworkBehaviour>();
    for (const ComponentType* t = type; t; t = t->Base())
        if (t == base) return true;
    return false;
}

std::string Describe() {
    std::vector<std::string> names = ComponentTypes::Names();
    // Sorting makes the text, and so the hash, independent of the order in which classes were
    // registered.
    std::sort(names.begin(), names.end());
    std::string text = std::string(kSessionRevision) + "\n";
    for (const std::string& name : names) {
        const ComponentType* type = ComponentTypes::Find(name);
        if (!IsNetworked(type)) continue;
        std::string line = name;
        if (const ComponentType* base = type->Base()) line += " : " + base->name;
        for (const NetFunction* f : NetProtocols::Of(type)) {
            line += " | " + f->name + "/" + std::to_string(static_cast<int>(f->kind)) + std::to_string(static_cast<int>(f->accept)) +
                    std::to_string(static_cast<int>(f->channel)) + " " + f->signature;
            for (const NetParamRange& r : f->ranges)
                line += " " + std::string(r.name) + "[" + netprotocol::Number(r.min) + "," + netprotocol::Number(r.max) + "]";
        }
        // Synchronized fields are read from an instance, so a temporary one is made; a type
        // without a factory contributes only its functions.
        if (type->factory) {
            std::unique_ptr<Component> sample = ComponentTypes::Create(name);
            if (auto* behaviour = dynamic_cast<NetworkBehaviour*>(sample.get())) {
                for (const SyncVarBase* v : behaviour->SyncVars()) {
                    char bit[24];
                    std::snprintf(bit, sizeof bit, "%llx", static_cast<unsigned long long>(v->Bit()));
                    line += " | " + std::string(bit) + ":" + v->WireType();
                }
                if (!behaviour->SyncVarProblem().empty())
                    Log::Error("Synchronized fields of " + name + ": " + behaviour->SyncVarProblem());
            }
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

std::string NetProtocols::Description() { return Describe(); }

std::uint64_t NetProtocols::Fingerprint() {
    // Computed at the first call and then kept, so a class registered later does not change the
    // value.
    static const std::uint64_t value = [] {
        std::uint64_t h = 14695981039346656037ull;  // FNV-1a
        for (unsigned char c : Describe()) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return h;
    }();
    return value;
}
