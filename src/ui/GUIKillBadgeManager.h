#pragma once
// The kill badges of the whole match: a column hanging down from this object's anchor,
// oldest on top, each badge living LifeTime seconds. A new badge beyond ShowLimit expires
// the oldest ones at once, so at most ShowLimit are ever shown; badges destroyed from
// outside (a scene change, the HUD rebuilt) simply leave the list.
//
// Message "PushKillText" [HudLink::Kill]: one badge "killer <gold>killtype</gold> victim".

#include <string>
#include <vector>

#include "match/HudLink.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

class GUIKillBadge;

class GUIKillBadgeManager : public Component {
public:
    TemplateRef killBadge;
    float LifeTime = 5.0f;
    int ShowLimit = 4;
    std::vector<Ref<GUIKillBadge>> badgeList;

    void PushKillText(const std::string& killer, const std::string& victim, const std::string& killtype);
    void PushText(const std::string& text);
    // "PushKillText" from the score keeper.
    void OnPushKillText(const HudLink::Kill& kill);
    // The badges alive now, oldest first.
    std::vector<GUIKillBadge*> Badges() const;

protected:
    void Update() override;

private:
    void Prune();
    void Layout();
};
