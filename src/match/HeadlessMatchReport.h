#pragma once
// Tells a terminal how a battle royale goes, for a match that nobody watches (the game
// started without a display): one line per event as it happens — the countdown, the plane's
// take-off and each jump, each zone area with its radius and times, each kill with its
// killer, victim and weapon, the living count — then the winner and a summary (duration,
// kills, top killers). It only reads what the game keeps: the current match rules
// (Korvo::NetworkGameplay) and their synchronized fields, the participants' hit points and
// the kill record of their lethal hit (DamageManager::KilledBy, KilledWith), and who rides
// the drop plane. When the battle has ended it asks the world to quit.
//
// StartBotMatch hosts such a match in this program: the session manager of the first scene
// hosts on loopback (an ephemeral port, so nobody can join) under the dedicated-server
// controller, with no player and `bots` opponents, once; the reporter watches it.

#include <map>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class World;
class Airplane;
class PlayerCharacter;

class HeadlessMatchReport : public Component {
public:
    // Seconds of game time the match may take before the report gives up (Failed).
    double GiveUpAfter = 3600.0;

    bool Finished = false;  // the winner line has been written
    bool Failed = false;    // no match rules appeared, or no end within GiveUpAfter
    std::string Winner;     // "" while undecided or when nobody survived
    std::string Level;      // scene name of the level played

    // Hosts the level `level` (by scene name) with `bots` opponents and no player, with the
    // match-rules template `rules` instead of the level's own when not empty, and adds the
    // reporter. Null (with the reason on standard error) when it cannot.
    static HeadlessMatchReport* StartBotMatch(World& world, const std::string& level, int bots, const std::string& rules);

protected:
    void Start() override;
    void Update() override;

private:
    struct Participant {
        Ref<PlayerCharacter> character;
        std::string name;
        bool dead = false;
        bool aboard = false;  // seen in the drop plane
        bool jumped = false;
    };
    void Say(const std::string& line);
    void WatchCountdown();
    void WatchPlane();
    void WatchZone();
    void WatchKills();
    void Summarise();
    Participant& Track(PlayerCharacter& character);

    std::vector<Participant> participants_;
    std::vector<Ref<Airplane>> planes_;  // announced already
    std::map<std::string, int> kills_;  // by killer name
    int zoneKills_ = 0, otherKills_ = 0, totalKills_ = 0;
    std::uint32_t countdownShown_ = 0;
    int areaShown_ = -1;
    bool launched_ = false;
    double startedAt_ = 0.0, launchedAt_ = 0.0;
    double wallStart_ = 0.0;
};
