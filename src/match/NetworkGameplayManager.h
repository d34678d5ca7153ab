#pragma once
// The networked base of every level's match rules (battle royale, sandbox, death match),
// reached as Korvo::NetworkGameplay. It registers itself when created, carries the
// match-wide synchronized state, tells one player its rank or its win, and broadcasts
// banner texts. Its object also carries the player registry and the score keeper.
//
// Synchronized fields (server-written; a derived class continues at bit 0x10):
//   View 0x01 (fixed 32-bit integer) · PlayersAlive 0x02 · PlayersAliveMax 0x04 (packed
//   unsigned) · IsBattleStart 0x08. State updates go at most once per second.
// Calls: TargetPlayerKilled(rank), TargetPlayerWin() to one client; RpcBroadcastText(text,
// sec) to all. No commands.
// Named messages to the rules object: "PlayerKilled" [ScoreEvent] here; "UpdateScore",
// "AddScore", "AddDead" [ScoreEvent] to the score keeper; "RemovePlayer" [int] to the registry.
//
// Who takes part: every character of a player or of a human opponent (a PlayerCharacter,
// which a HumanCharacter is), whatever its tag; animals do not. It is alive while its
// damage model is.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/GameView.h"
#include "platform/net/NetworkBehaviour.h"

class PlayersManager;
class ScoreManager;
struct ScoreEvent;
class DamageManager;
class GameObject;
class PlayerCharacter;

// The camera-view rule travels as a fixed 32-bit integer; a value that names no view fails
// the read. (Declared before the class so that its synchronized field uses them.)
void NetWrite(NetWriter& w, GameView view);
void NetRead(NetReader& r, GameView& view, const NetLimits& limits, const char* field);

class NetworkGameplayManager : public NetworkBehaviour {
public:
    NetworkGameplayManager();

    // ---- Fields (template-settable unless synchronized) ----
    Ref<PlayersManager> playersManager;  // found on this object if unset
    Ref<ScoreManager> scoreManager;      // found on this object if unset
    Ref<GameObject> environment;         // the world environment's object, set in the template
    Ref<Component> chatLog;              // the in-game chat ("ChatLog"), found on this object if unset
    bool MapEnabled = true;              // false hides the HUD's map and minimap every frame
    SyncVar<GameView> View{this, 0x01, GameView::FPS};
    SyncVar<std::uint32_t> PlayersAlive{this, 0x02, 0u};
    SyncVar<std::uint32_t> PlayersAliveMax{this, 0x04, 0u};
    int EndgameRanked = 0;  // this client's final rank, once it lost or won
    SyncVar<bool> IsBattleStart{this, 0x08, false};
    bool IsBattleEnded = false;  // server: the winner has been decided

    // ---- Mode rules (asked by the session and the damage model, set in the template) ----
    std::vector<std::uint8_t> Teams;  // teams a player may choose besides 0 (none)
    bool RespawnAllowed = true;       // a dead player may come back
    float RespawnDelay = 0.0f;        // seconds a player stays dead before a respawn is accepted
    bool OffersTeam(std::uint8_t team) const;
    // Whether a character dead since `deadSince` may respawn at `now`.
    bool MayRespawn(double deadSince, double now) const { return RespawnAllowed && now >= deadSince + RespawnDelay; }

    // ---- Server operations (nothing on a client) ----
    // Tells `target` its rank: the number of other living participants + 1 (the victim is
    // already dead, or is excluded by its connection), so the first of 20 to die is 20th.
    void PlayerKilled(std::int64_t target);
    void PlayerWin(std::int64_t target);
    void Broadcast(const std::string& text, float sec);

    // Local: opens the HUD page "Win" or "Lose", then an interstitial advert and a banner.
    virtual void GameOver(bool isWin);

    // ---- Network functions ----
    // Ignored once this client was told it won.
    void TargetPlayerKilled(int currentRank);
    void TargetPlayerWin();
    void RpcBroadcastText(std::string text, float sec);

    // Handler of the named message "PlayerKilled" from the characters' death handlers
    // (ID = the victim's connection).
    void OnPlayerKilledMessage(const ScoreEvent& event);
    // Handler of "UpdateScore" (ID killer, OtherID victim): a dead player spectates its killer.
    // A mode that scores kills for itself extends it.
    virtual void OnUpdateScoreMessage(const ScoreEvent& event);

    // The winner for the server's end-of-match summary; "" lets the summary name the
    // surviving player (one life each), a team mode names its team.
    virtual std::string WinnerSummary() const { return {}; }

    // ---- Participants ----
    // Every participant's character in the scene, living or dead, shown or hidden (a
    // passenger of the plane may be hidden).
    std::vector<PlayerCharacter*> Participants() const;
    // The damage model of a living participant on `object`, or null.
    static DamageManager* LivingParticipant(const GameObject& object);
    // Living participants in the scene, except those owned by `exceptConnection`.
    int CountLivingParticipants(std::int64_t exceptConnection = kNoConnection) const;

private:
    bool hasWon_ = false;  // this client was told it won: a later rank is stale
    // Server: the connections of dead players, and whom each spectates. The session sends
    // each the surroundings of that character (its viewpoint): the killer first, and when
    // that one dies the living participant nearest to where it fell.
    struct Spectator {
        int victim = -1;  // the dead character's player id
        int killer = -1;  // until first followed
        Ref<GameObject> target;
        Vector3 at{0};    // the last place followed
    };
    std::unordered_map<std::int64_t, Spectator> spectators_;
    double nextSpectatorCheck_ = 0;

protected:
    // Whether a player's death ends its match and tells it its rank (one life each); a mode
    // with respawning says no.
    virtual bool RanksOnDeath() const { return true; }
    // Server: moves each dead player's viewpoint on to a living participant (called by
    // every mode's per-frame step).
    void FollowSpectators();
    void Awake() override;
    void Start() override;   // the first-frame step
    void Update() override;  // the per-frame step
};
