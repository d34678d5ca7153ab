/*
 * Turns kill messages and plain text into timed badge objects. Both messages end in PushText,
 * which instantiates the template, stamps the badge with the world time and appends it, so
 * badgeList stays in age order with the oldest at the front. The list holds references to objects
 * that others may destroy, so PushText and Update call Prune before they use older entries. Layout
 * comes last, once the list has settled, because a badge's place depends on its index.
 */
#include "ui/GUIKillBadgeManager.h"

#include <algorithm>

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "ui/GUIKillBadge.h"

void GUIKillBadgeManager::OnPushKillText(const HudLink::Kill& kill) {
    // The score keeper has localized the kill type and named the opponents already.
    PushKillText(kill.Killer.value_or(""), kill.Victim.value_or(""), kill.KillType);
}

void GUIKillBadgeManager::PushKillText(const std::string& killer, const std::string& victim, const std::string& killtype) {
    // A death by one's own hand has no killer: the line starts with the kill type.
    PushText((killer.empty() ? "" : killer + " ") + "<color='#F0C200FF'>" + killtype + "</color> " + victim);
}

void GUIKillBadgeManager::PushText(const std::string& text) {
    GameObject* object = world().Instantiate(killBadge, Vector3(0), Quaternion(1, 0, 0, 0), &transform());
    GUIKillBadge* badge = object ? object->GetComponent<GUIKillBadge>() : nullptr;
    // A template without a GUIKillBadge would leave an object that badgeList does not track and
    // Update could not expire, so it is destroyed here.
    if (!badge) {
        if (object) world().Destroy(object);
        return;
    }
    if (UiText* label = badge->KillText.Get()) label->SetText(text);
    badge->timeTemp = world().time();
    badgeList.emplace_back(badge);
    Prune();
    // Beyond the limit the oldest go now, not one per frame.
    const int limit = std::max(0, ShowLimit);
    // With ShowLimit 4 and four live badges, a fifth push makes the size 5 and the front one goes.
    // A limit of 0 or less removes the new badge as well.
    while (static_cast<int>(badgeList.size()) > limit) {
        world().Destroy(&badgeList.front()->gameObject());
        badgeList.erase(badgeList.begin());
    }
    Layout();
}

// Skips dead entries instead of removing them, since a const method cannot prune the list.
std::vector<GUIKillBadge*> GUIKillBadgeManager::Badges() const {
    std::vector<GUIKillBadge*> out;
    for (const auto& b : badgeList)
        if (GUIKillBadge* badge = b.Get(); badge && !badge->gameObject().IsBeingDestroyed()) out.push_back(badge);
    return out;
}

void GUIKillBadgeManager::Prune() {
    std::erase_if(badgeList, [](const Ref<GUIKillBadge>& b) { return !b || b->gameObject().IsBeingDestroyed(); });
}

void GUIKillBadgeManager::Layout() {
    const RectTransform* proto = nullptr;
    Vector2 size(0, 0);
    for (size_t i = 0; i < badgeList.size(); ++i) {
        RectTransform* rect = badgeList[i]->GetComponent<RectTransform>();
        if (!rect) continue;
        if (!proto) {
            proto = rect;
            size = rect->rectSize();
        }
        // The first rectangle found sets the size for all rows: at 200 by 30, row 0 sits at (-100,
        // -15) and row 1 at (-100, -45).
        rect->anchoredPosition = Vector2(-size.x / 2, -(static_cast<float>(i) * size.y + size.y / 2));
    }
}

void GUIKillBadgeManager::Update() {
    Prune();
    const double now = world().time();
    std::erase_if(badgeList, [&](const Ref<GUIKillBadge>& b) {
        // A badge made at 10 with LifeTime 5 is kept through 15 and goes on the first update after
        // that.
        if (now <= b->timeTemp + LifeTime) return false;
        world().Destroy(&b->gameObject());
        return true;
    });
    Layout();
}

KORVO_COMPONENT(GUIKillBadgeManager, Field("killBadge", &GUIKillBadgeManager::killBadge),
                Field("LifeTime", &GUIKillBadgeManager::LifeTime), Field("ShowLimit", &GUIKillBadgeManager::ShowLimit),
                Message("PushKillText", &GUIKillBadgeManager::OnPushKillText),
                Message("PushText", &GUIKillBadgeManager::PushText))
