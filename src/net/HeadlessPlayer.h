#pragma once
// A player with nobody at the controls, for headless clients (`korvo --headless --bot`):
// it drives this device's own character through the character's own operations, as the
// player controller does for a person: it walks to the nearest item lying on the ground,
// takes it with the interaction ray, holds the first firearm it carries, and fires at the
// nearest living character of another player or an opponent in clear view.
//
// It also watches the session: when the client's connection ends (refused, kicked, lost
// or closed by the server) it records why in `EndReason` and asks the world to quit, so the
// program can exit with a code and a reason. The server closing the connection after this
// player's match has ended (it was told its rank) is the normal end, not a failure.

#include <map>
#include <set>
#include <string>

#include "platform/net/NetTypes.h"

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class CharacterSystem;

class HeadlessPlayer : public Component {
public:
    float SightRange = 60.0f;   // metres
    float LootRange = 150.0f;   // metres searched for items on the ground
    float ThinkInterval = 0.25f;
    float ConnectTimeout = 15.0f;  // seconds to reach the server's lobby before giving up

    bool joined = false;     // the client has been connected
    bool EndedBadly = false;  // the session ended other than by the match's normal end
    std::string EndReason;
    int picked = 0;          // pickups tried
    int shots = 0;           // trigger pulls
    int rank = 0;            // this player's final rank in the last match (0: none yet)

protected:
    void Update() override;

private:
    void Drive(CharacterSystem& character);
    void WatchSession();
    double thinkTmp_ = 0.0;
    double startedAt_ = -1.0;
    double jumpAt_ = -1.0;  // when to jump out of the drop plane (-1: not aboard)
    Ref<GameObject> target_;
    Ref<CharacterSystem> playing_;
    Ref<GameObject> lastAnnounced_;
    std::string scene_;
    double lastPickup_ = -10.0;
    double teamChoiceTmp_ = -10.0;
    bool wasDead_ = false;
    std::set<NetworkId> unreachable_;
    std::map<NetworkId, int> tries_;
};
