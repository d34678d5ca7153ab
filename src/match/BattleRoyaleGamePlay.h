#pragma once
// The match rules of battle-royale levels. The server runs the whole match: a countdown
// (started once every connected player's character exists, or after CharacterWaitTimeout),
// the plane launch, the schedule of shrinking safe areas around a moving centre with
// warnings before each ring closes, damage once a second to every participant outside the
// closing ring, the living count and the last survivor as winner. Clients draw the safe
// ring and the closing ring from the synchronized centre, radius and closing progress and
// each area's starting circle, with the same arithmetic as the server.
//
// Synchronized fields after the base's: CountdownToPlaneSync 0x10 (packed unsigned),
// CentreArea 0x20, Radius 0x40, LerpValue 0x80 (hook onLerp). State updates go at most once
// per second.
// Network functions: CmdStartNewArea (server-issued) → RpcStartNewArea to all clients;
// TargetCurrentArea to each client that is ready once the plane has launched (the first,
// hidden area included), so its zone timer knows when the area began and a late joiner shows
// the rings at once.
//
// Countdown: CountdownToPlaneSync is 0 while the players' characters are awaited, then the
// whole seconds left (a 10 s countdown reads 9 ... 1, then 0 for its last second).
// Participants are the characters of players and human opponents, whatever their tag
// (NetworkGameplayManager::Participants). PlayersAliveMax is the number alive at the launch
// (raised if more arrive later). The battle ends when one is left of a match that started
// with at least two (that one, if a player, wins; player or opponent, it is the winner of the
// server's summary), or when nobody is left; a participant who started alone is never named
// a winner. Once the battle has ended the zone hurts nobody.
// Named opponents are listed in the player registry (PlayersManager::AddOpponent) as the
// server first counts them, so the kill texts and the scoreboard name them.
// Decisions kept here: the ring distance is measured in the horizontal plane, as the ring
// is drawn; the closed final area keeps hurting whoever is outside it until the battle ends;
// an area whose EscapeTime is 0 or less closes at once; a new centre's offset is never
// negative; synchronized fields are written only by the server.
//
// The launch spawns the plane (AirplaneSpawner, Airplane) and seats every participant in it;
// the opponents' spawner and their starter kits are reached by named messages and do
// nothing in a scene (or build) without them:
//   "SpawnOpponents"   [int]         to the "EnemySpawner" object: spawn that many opponents
//   "ApplyStarterItem" []            to each opponent in AIs: its starter kit

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "match/DeadArea.h"
#include "match/NetworkGameplayManager.h"
#include "platform/net/NetTypes.h"
#include "platform/scene/FieldCodec.h"

class BattleRoyaleGamePlay : public NetworkGameplayManager {
public:
    BattleRoyaleGamePlay() { RespawnAllowed = false; }  // one life per battle
    // ---- Fields (template-settable: CountdownToPlane, AirplaneObject, DeadAreas, SafeArea,
    // DeadArea, CharacterWaitTimeout) ----
    double timeTmp = 0.0;  // when the countdown to the plane started
    float CountdownToPlane = 10.0f;
    TemplateRef AirplaneObject;
    std::vector<::DeadArea> DeadAreas;
    int currentArea = 0;  // on clients: the index last announced
    SyncVar<std::uint32_t> CountdownToPlaneSync{this, 0x10, 0u};  // whole seconds left
    SyncVar<Vector3> CentreArea{this, 0x20, Vector3(0)};
    SyncVar<float> Radius{this, 0x40, 0.0f};
    SyncVar<float> LerpValue{this, 0x80, 0.0f, &BattleRoyaleGamePlay::onLerp};
    TemplateRef SafeArea;  // visual of the safe circle; its own y scale gives the ring height
    TemplateRef DeadArea;  // visual of the closing ring
    double timeAreaTmp = 0.0;
    Ref<GameObject> safeArea;      // this peer's copy of SafeArea
    Ref<GameObject> lastDeadArea;  // this peer's copy of DeadArea
    Vector3 scaleTmp{0};     // previous circle: scale
    Vector3 positionTmp{0};  // previous circle: centre
    double timeEscapeTmp = 0.0;
    bool isEscape = false;
    double broadcastTimpTmp = -1e9;  // no warning sent yet
    std::vector<Ref<GameObject>> allPlayer;  // server: participants counted this frame
    std::uint8_t currentAreaDamage = 0;
    double dmTimeTmp = 0.0;
    std::vector<Ref<GameObject>> AIs;
    bool alreadyEquip = false;
    // Seconds the countdown waits at most for every connected player's character.
    float CharacterWaitTimeout = 30.0f;

    // 0 before the first visible area; otherwise the current area's Time minus the time
    // since it began, floored at 0.
    float GetTimeToNextArea() const;
    // What the zone timers of the HUD show, in seconds; negative when there is nothing to
    // show. Before the first visible area it is the time until that area appears: during
    // the countdown to the plane (while it runs) the countdown plus entry 0's Time and
    // EscapeTime, during the flight what is left of those two. Afterwards GetTimeToNextArea.
    float ZoneTimerSeconds() const;
    // `pos` + (u.x, 0, u.y) * radius with u uniform in the unit disc.
    static Vector3 GetArea(Vector3 pos, float radius);
    // Scale of a ring object for a circle of `radius`: (2r, 2 * template y scale, 2r).
    Vector3 CircleScale(float radius) const;
    // The last area has finished closing (it keeps dealing damage until the battle ends).
    bool ScheduleFinished() const { return scheduleDone_; }
    // Server: the survivor named when the battle ended, a player or an opponent ("" before,
    // or when nobody won).
    std::string WinnerSummary() const override { return winnerName_; }

    // ---- Plane operations (server) ----
    void SpawnPlane(bool drop, Vector3 passingTo);
    void getInThePlane();
    void SpawnAI();
    void EquipItemAI();

    // ---- Network functions ----
    void onLerp(float lerp);
    void CmdStartNewArea(Vector3 position, Vector3 scale, int index);
    void RpcStartNewArea(Vector3 position, Vector3 scale, int index);
    void TargetCurrentArea(Vector3 centre, float radius, Vector3 previousPosition, Vector3 previousScale, int index,
                           float timeIntoArea);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void CountLiving();
    void DecideWinner();
    void WaitForPlane();
    void LaunchPlane(double now);
    bool PlayersHaveCharacters() const;
    void ScheduleStep(double now);
    void DamageTick(double now);
    void ServeJoiners(double now);
    void MarkReadyConnectionsServed();
    void MakeRingCopies();
    void DisplayRings();
    bool IsAreaIndex(int index, const char* what) const;

    bool scheduleDone_ = false;
    bool launchSeen_ = false;  // a client has stamped the launch in timeAreaTmp
    bool countdownSeen_ = false;  // the countdown to the plane has shown a time
    std::string winnerName_;
    std::set<std::string> listedOpponents_;  // server: names already in the registry
    bool countdownStarted_ = false;
    bool ringCopiesMade_ = false;
    double rulesStartTime_ = 0.0;
    float safeAreaYScale_ = 1.0f;  // the SafeArea template's own y scale
    int livingCount_ = 0;
    Ref<GameObject> lastLiving_;
    std::set<ConnectionId> areaServed_;  // connections that know the current area
};
