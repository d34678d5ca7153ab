#pragma once
// Counts kills and deaths per player in the player registry (on the server) and shows every
// kill on every client: a badge in the kill-badge list, and on the killer's own machine the
// kill feed with the killer's new total. Lives on the match-rules object.
//
// Network functions: CmdScoreUpdate(killer, victim, score) (server; the server issues it
// itself), RpcScoreReceived(killer, victim, score) to all clients. No synchronized fields.
// Player ids are registry ids (connection ids); -1 is no player (an opponent, the zone).

#include <string>

#include "match/HudLink.h"
#include "platform/net/NetworkBehaviour.h"

struct ScoreEvent;

class ScoreManager : public NetworkBehaviour {
public:
    // The kill-badge list ("GUIKillBadgeManager"), looked up by type at start and whenever missing.
    Ref<Component> guiBadgeManager;

    // Server only: issues CmdScoreUpdate (on the server its body runs at once).
    void UpdateScore(int killer, int victim, int score);
    // Victim (unless -1) gets one death; killer (unless -1 or the victim itself: a death by
    // one's own grenade, hunger or thirst scores nothing) gets `score`; then every client is
    // told, with the killer's total as read back from the registry (0 if unknown).
    void CmdScoreUpdate(int killer, int victim, int score);
    // Shows the kill with the kill type "kill"; a death by one's own hand (killer = victim:
    // one's own grenade, hunger, thirst) shows the victim alone with the kill type "died"
    // and pops no kill feed.
    void RpcScoreReceived(int killer, int victim, int score);
    // Server only.
    void AddScore(int score, int id);
    void AddDead(int dead, int id);
    // Local: the kill display with a caller-chosen kill type and score.
    void AddKillText(int killer, int victim, const std::string& killtype, int killerscore);

    // Handlers of the named messages the characters' death handlers send to the rules object:
    // "UpdateScore" (ID killer, OtherID victim, Amount score), "AddScore" and "AddDead" (ID, Amount).
    void OnUpdateScoreMessage(const ScoreEvent& event);
    void OnAddScoreMessage(const ScoreEvent& event);
    void OnAddDeadMessage(const ScoreEvent& event);

    // A death by one's own hand: a player id that is both killer and victim.
    static bool IsOwnDeath(int killer, int victim);
    // The kill as the display shows it (names from the registry; "enemy" for -1, "N/A" for "";
    // no killer for a death by one's own hand).
    static HudLink::Kill DescribeKill(int killer, int victim, const std::string& killtype, int killerscore);

protected:
    void Start() override;

private:
    void UpdatePlayerScore(int id, int score, int dead);
    void ShowKill(int killer, int victim, const std::string& killtype, int killerscore);
    void FindBadgeManager();
};
