#pragma once
// One target list of the AI manager: the live scene objects that carried a tag at the last
// scan. Entries may have been destroyed since (they read as empty); consumers skip them.

#include <string>
#include <vector>

#include "platform/scene/Object.h"

class GameObject;
class World;

class TargetCollector {
public:
    TargetCollector(World& world, std::string tag);

    std::vector<Ref<GameObject>> Targets;
    bool IsActive = false;

    const std::string& Tag() const { return tag_; }
    void SetTarget(const std::string& tag);  // rescan with `tag`
    void Clear() { Targets.clear(); }

private:
    World& world_;
    std::string tag_;
};
