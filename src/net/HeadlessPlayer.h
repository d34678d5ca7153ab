#pragma once
// A player with nobody at the controls, for headless clients (`korvo --headless --bot`). It
// plays the way a person does: it works the controls through a scripted input source, and
// the desktop player controller (PlayerInputController, added beside it) turns them into
// the character's actions, so the server sees the commands a person's client sends. What
// it looks at decides what it does, judged on its own screen-less view of the world:
//   - a living character of someone else (not of its team, not aboard the plane or falling
//     from it) in clear view, with a firearm that has rounds: turn and pitch the view onto
//     it with the look stick and hold the fire button once on target (a semi-automatic gun
//     is pressed shot by shot); reload with the reload button when the magazine is empty;
//   - else an item on the ground: walk to it (forward stick, jumping when stuck), look at it
//     and press the use button;
//   - else walk towards the nearest opponent it knows of;
//   - a firearm carried but not in the hands: the mouse wheel through the shortcuts;
//   - aboard the drop plane: the vehicle button at a random moment of the flight;
//   - in a team match with no living character: the team buttons' choice, keeping its side.
// The pointer is captured as a click in the view does, since the controller aims and fires
// only while it is.
//
// It also watches the session: when the client's connection ends (refused, kicked, lost
// or closed by the server) it records why in `EndReason` and asks the world to quit, so the
// program can exit with a code and a reason. The server closing the connection after this
// player's match has ended (it was told its rank) is the normal end, not a failure, and so
// is a device host leading everyone back to its lobby after the match.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/net/NetTypes.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class CharacterSystem;
class FPSController;
class ScriptedInput;

class HeadlessPlayer : public Component {
public:
    HeadlessPlayer();
    ~HeadlessPlayer() override;

    float SightRange = 60.0f;   // metres
    float LootRange = 150.0f;   // metres searched for items on the ground
    float ThinkInterval = 0.25f;
    float ConnectTimeout = 15.0f;  // seconds to reach the server's lobby before giving up
    float TurnRate = 540.0f;       // most degrees a second the look stick turns the view
    float AimTolerance = 4.0f;     // degrees off target at which it still fires

    bool joined = false;     // the client has been connected
    bool EndedBadly = false;  // the session ended other than by the match's normal end
    std::string EndReason;
    int picked = 0;          // use-button presses at items
    int shots = 0;           // frames with the fire button down on a target
    int reloads = 0;         // reload-button presses
    int rank = 0;            // this player's final rank in the last match (0: none yet)

    // The input source it plays through (the world's input state).
    ScriptedInput& Input();

protected:
    void Awake() override;
    void Update() override;

private:
    void Drive(CharacterSystem& character, FPSController& controller);
    void ChooseTarget(CharacterSystem& character);
    void TakeGunInHands(CharacterSystem& character);
    // Turns the view towards `point` through the look stick; returns how many degrees the
    // view is off it now.
    float LookAt(CharacterSystem& character, FPSController& controller, const Vector3& point);
    void WalkTowards(CharacterSystem& character, const Vector3& point, float speed);
    void Tap(const char* button);
    void Neutral();
    void WatchSession();

    std::unique_ptr<ScriptedInput> input_;
    std::vector<const char*> tapped_;  // pressed last frame, released this one
    bool firing_ = false;
    bool lockClicked_ = false;
    double thinkTmp_ = 0.0;
    double startedAt_ = -1.0;
    double jumpAt_ = -1.0;  // when to jump out of the drop plane (-1: not aboard)
    Ref<GameObject> target_;
    bool targetIsEnemy_ = false;
    Ref<CharacterSystem> playing_;
    Ref<GameObject> lastAnnounced_;
    std::string scene_;
    double lastPickup_ = -10.0;
    double lastReload_ = -10.0;
    double lastScroll_ = -10.0;
    double teamChoiceTmp_ = -10.0;
    bool wasDead_ = false;
    double deadSeen_ = -1.0;  // when it was first seen without a living character
    Vector3 stuckAt_{0};
    double stuckTmp_ = 0.0;
    double sidestepUntil_ = -1.0;
    float sidestep_ = 1.0f;
    std::set<NetworkId> unreachable_;
    std::map<NetworkId, int> tries_;
};
