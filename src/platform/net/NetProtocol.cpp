#include "platform/net/NetProtocol.h"

#include <map>
#include <unordered_map>

#include "platform/scene/ComponentType.h"

namespace {
struct ProtocolRegistry {
    std::map<std::type_index, std::vector<NetFunction>> own;
    std::unordered_map<const ComponentType*, std::vector<const NetFunction*>> flattened;
};
ProtocolRegistry& Registry() {
    static ProtocolRegistry r;
    return r;
}
}  // namespace

bool NetProtocols::Register(std::type_index type, std::vector<NetFunction> functions) {
    auto& own = Registry().own[type];
    for (auto& f : functions) own.push_back(std::move(f));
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
