#pragma once
// A bot's starter kit: waves of equipment (ItemSets) handed out in order on the server, the
// first TimeWait × 0.5 ... TimeWait after creation (after the landing, for a bot that rides
// the drop plane), each next one its wave's NextTime plus 0 to 9 s later. A wave given lets
// the bot fight. "ApplyStarterItem" hands out the next wave now.
// Item names that are not in the catalogue give nothing (logged once); an empty set gives
// nothing and still counts as given.

#include <vector>

#include "ai/ItemSet.h"
#include "platform/scene/Component.h"

class CharacterSystem;
class AICharacterShooterNav;

class AIItemStarter : public Component {
public:
    // ---- Fields (template-settable: ItemSets, TimeWait) ----
    std::vector<ItemSet> ItemSets;
    float TimeWait = 60.0f;
    double timeTmp = 0.0;
    int CurrentSet = 0;

    bool getNewSet();
    void ApplyStarterItem();

protected:
    void Start() override;
    void Update() override;

private:
    bool AboardOrFalling() const;

    Ref<CharacterSystem> character_;
    Ref<AICharacterShooterNav> ai_;
};
