/*
 * Answers tag queries from cached lists. A query marks its list active, and the next Update pass
 * rescans the marked lists and unmarks them, so a list nobody asks for keeps its old entries.
 * Clear and Start destroy the collectors, so a pointer from FindTargetTag must not be kept across
 * them.
 */
#include "ai/AIManager.h"

#include "platform/nav/NavigationWorld.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

TargetCollector* AIManager::FindTargetTag(const std::string& tag) {
    auto it = TargetList.find(tag);
    if (it == TargetList.end()) {
        TargetList.emplace(tag, std::make_unique<TargetCollector>(world(), tag));
        return nullptr;
    }
    it->second->IsActive = true;
    return it->second.get();
}

bool AIManager::IsPlayerAround(GameObject& currentObject, float distance) {
    TargetCollector* players = FindTargetTag(PlayerTag);
    if (!players) return false;
    // Distance is measured from currentObject itself, but the object left out is its root, so a
    // tagged character does not find itself when a child asks.
    const Transform* self = &currentObject.transform().root();
    const Vector3 p = currentObject.transform().position();
    for (const Ref<GameObject>& entry : players->Targets) {
        GameObject* o = entry.Get();
        if (!o || o->IsBeingDestroyed() || &o->transform() == self) continue;
        if (Math::Distance(o->transform().position(), p) <= distance) return true;
    }
    return false;
}

void AIManager::Clear() {
    for (auto& [tag, list] : TargetList) list->Clear();
    TargetList.clear();
    Landings.Clear();
}

void AIManager::Awake() {
    // Bots walk the navigation of every level loaded from now on: take each level's
    // geometry as it loads, before loot and characters join it.
    NavigationWorld::Of(world());
}

void AIManager::Start() { TargetList.clear(); }

void AIManager::Update() {
    const double now = world().time();
    // With UpdateInterval 0.1 and the last pass at 5.0, nothing is rescanned until the time is
    // past 5.1.
    if (!(now > timeTmp + UpdateInterval)) return;
    int count = 0;
    for (auto& [tag, list] : TargetList) {
        if (!list->IsActive) continue;
        list->SetTarget(tag);
        list->IsActive = false;
        ++count;
    }
    TargetTypeCount = count;
    timeTmp = now;
}

KORVO_COMPONENT(AIManager, Field("UpdateInterval", &AIManager::UpdateInterval), Field("PlayerTag", &AIManager::PlayerTag),
                Message("Clear", &AIManager::Clear))
