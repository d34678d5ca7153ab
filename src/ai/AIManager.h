#pragma once
// The shared target lists (registry slot Korvo::aiManager): per scene tag, the live objects
// that carry it. Only the lists somebody asked for since the last pass are rescanned, at most
// once per UpdateInterval, so a tag query costs a scene scan ten times a second however many
// bots, spawners and vehicles ask.
//
// FindTargetTag: the first request for a tag creates (and scans) its list and returns none;
// later requests mark the list active and return it. Callers treat none as an empty list.

#include <map>
#include <memory>
#include <string>

#include "ai/LandingClaims.h"
#include "ai/TargetCollector.h"
#include "platform/scene/Component.h"

class AIManager : public Component {
public:
    // ---- Fields (template-settable: UpdateInterval, PlayerTag) ----
    std::map<std::string, std::unique_ptr<TargetCollector>> TargetList;
    int TargetTypeCount = 0;
    float UpdateInterval = 0.1f;
    double timeTmp = 0.0;
    std::string PlayerTag = "Player";
    // Where the bots aboard the drop plane mean to land.
    LandingClaims Landings;

    TargetCollector* FindTargetTag(const std::string& tag);
    // A live object tagged PlayerTag, other than the root of `currentObject`, within `distance`.
    bool IsPlayerAround(GameObject& currentObject, float distance);
    void Clear();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
};
