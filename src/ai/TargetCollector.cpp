/*
 * The constructor does the first scan, so a new list is filled at once; each SetTarget replaces
 * the entries.
 */
#include "ai/TargetCollector.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

TargetCollector::TargetCollector(World& world, std::string tag) : world_(world), tag_(std::move(tag)) { SetTarget(tag_); }

void TargetCollector::SetTarget(const std::string& tag) {
    tag_ = tag;
    Targets.clear();
    for (GameObject* o : world_.FindGameObjectsWithTag(tag)) Targets.emplace_back(o);
}
