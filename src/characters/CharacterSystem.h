#pragma once
// The networked body of every character (players, human opponents, animals): a DamageManager
// that moves through a character motor and body states, keeps its position in step across
// machines (adaptive report rate, interpolation of remote copies), feeds the animation,
// relays attacks through the server so every machine casts the same rays, and relays
// interaction, saved data, placing and throwing requests and chat between owner and server.
//
// Trust on the server (a client's requests arrive as commands):
//   - the owner's position is taken as reported (non-finite values are refused);
//   - CmddoDamage / CmddoOverlapDamage are refused from every client (one log line per
//     burst): only the server's own characters (opponents, animals) cast them, and they call
//     the server forms directly; a player's shots go by item index;
//   - shots need a live shooter, an origin within kShotReach of its eye point (plus at most
//     kShotLatencyReach for the time since its last report) and a unit direction; a shot by
//     item index must name the firearm in the shooter's hands (as the server's copy of the
//     inventory knows it), comes no faster than that firearm's FireRate (kShotJitter of
//     network jitter allowed; each firearm keeps its own next-shot time, so swapping weapons
//     neither blocks the next one nor resets the last one) and spends a round of the
//     magazine the server counts (CharacterInventory::TakeRound);
//   - a throw needs a live thrower holding the throwing item and a unit of what it uses, a
//     start point within kThrowReach of its eye point, a force no greater than the item's
//     largest, and at most one throw per the item's FireRate; the unit leaves the server's
//     copy with the throw;
//   - a placing request needs the placing tool in the hands and a unit of it, a position
//     within kPlaceReach and at most kMaxPlacedDataLength bytes of data;
//   - interaction acts from the server's eye point and only within reach;
//   - chat lines are sanitised, prefixed with the sender's name and rate-limited; cosmetic
//     commands are rate-limited; CmdOnSpawned is server-only;
//   - a save record is stored only under the sender's own user id and up to a length cap;
//     reading it back is rate-limited and grants nothing to the server's copy of the
//     inventory (the owner wrote it): the owner shows it, the server counts only its own grants.
// Parts of the game built on top (inventory, item catalogue, save store, match rules) are
// reached through registry slots and named messages (CharacterRequests.h).
//
// Index: fields · synchronized state · network functions · operations · hooks · internals.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/BodyStatePreset.h"
#include "characters/CommandRateLimit.h"
#include "characters/DamageManager.h"
#include "platform/scene/Message.h"

class Animator;
class AudioClip;
class CharacterController;
class CharacterMotor;
class FPSRayActive;

class CharacterSystem : public DamageManager {
public:
    // ---- Fields (declaration order) ----
    SyncVar<std::string> CharacterKey{this, 0x40};
    Ref<Component> inventory;  // the CharacterInventory on this object, when there is one
    Ref<Animator> animator;
    Ref<FPSRayActive> rayActive;
    Ref<CharacterController> controller;
    Ref<CharacterMotor> Motor;
    bool Sprint = false;
    bool IsMine = false;
    std::vector<BodyStatePreset> MovementPreset{BodyStatePreset{}};
    float CurrentMoveSpeed = 0.9f;
    float CurrentMoveSpeedMax = 1.5f;
    SyncVar<std::uint8_t> MovementIndex{this, 0x80, 0};
    Vector3 MoveVelocity{0};
    float PrimaryWeaponDistance = 1.0f;
    int AttackType = 0;
    std::uint8_t Damage = 2;
    float DamageLength = 1.0f;
    std::uint8_t Penetrate = 1;
    Vector3 DamageOffset{0, 1, 0};
    std::vector<std::shared_ptr<const AudioClip>> DamageSound;
    std::vector<std::shared_ptr<const AudioClip>> SoundIdle;
    float SendRate = 5.0f;
    float FarSendRate = 0.5f;
    bool isSeeAround = false;
    float currentSendingRate = 5.0f;
    bool isServerControl = false;
    float spdMovAtkMult = 1.0f;
    // The reported pose on the wire: centimetres over ±4 km, the heading in tenths of a
    // degree (movement fields: sent to each client as deltas against what it acknowledged).
    using ReportedPosition = QuantizedVector3<-4096, 4096, std::centi>;
    using ReportedHeading = QuantizedAngle<std::deci>;
    SyncVar<ReportedPosition> positionSync{this, 0x100, Vector3(0)};
    SyncVar<ReportedHeading> rotationYSync{this, 0x200, 0.0f};
    Vector3 positionSyncTmp{0};
    float rotationYSyncTmp = 0.0f;
    Vector3 positionLastTrip{0};
    Vector3 positionLate{0};
    double timeTmpsending = 0.0;
    double timeLastTrip = 0.0;
    double latencyTime = 0.0;
    Vector3 positionInterpolate{0};
    Quaternion rotationInterpolate{1, 0, 0, 0};
    Vector3 previousPosition{0};
    double updateTimeTmp = 0.0;
    bool jumped = false;
    float sidevel = 0.0f;

    static constexpr float kPlayerAroundDistance = 100.0f;  // metres: "a player is near"
    static constexpr float kShotReach = 1.5f;               // metres from the eye point
    static constexpr float kShotLatencyReach = 1.0f;        // most extra metres for the time since the last report
    static constexpr float kMaxRunSpeed = 10.0f;            // m/s a shooter may have moved since its report
    static constexpr float kDirectionTolerance = 0.01f;     // a unit direction's length is 1 within this
    static constexpr double kShotJitter = 0.15;             // seconds a shot may arrive early
    static constexpr float kThrowReach = 2.0f;              // metres from the eye point
    static constexpr float kPlaceReach = 5.0f;              // metres from the eye point
    static constexpr std::size_t kMaxPlacedDataLength = 256;
    static constexpr float kInteractReach = 4.0f;           // metres for direct interaction
    static constexpr std::size_t kMaxChatLength = 120;      // code points of typed text
    static constexpr std::size_t kMaxSaveRecordLength = 4000;
    // Most one eat, drink, heal or pill request can give: above the largest amount an item
    // effect of the catalogue gives (the medkit's 75).
    static constexpr std::uint8_t kMaxConsumableAmount = 80;

    // ---- Network functions (declared in the .cpp) ----
    void CmdChangeState(std::uint8_t state);
    void CmdUpdateTransform(ReportedPosition position, ReportedHeading rotationY);
    void CmdAttackAnimation(std::uint8_t attacktype);
    void CmdattackTo(Vector3 direction, std::uint8_t attacktype);
    void CmddoDamage(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                     std::uint8_t damage, float distance, std::uint8_t penetrate, int id, std::uint8_t team);
    void CmddoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed);
    void CmddoOverlapDamage(Vector3 origin, Vector3 direction, std::uint8_t damage, float distance, float dot, int id,
                            std::uint8_t team);
    void CmdDirectObjectInteractive(NetworkId objectid);
    void CmdInteractive(Vector3 origin, Vector3 direction);
    void CmdSaveCharacterData(std::string savedata);
    void CmdGetSaveData(std::string hasKey);
    void CmdRequestSpawnObject(Vector3 position, Quaternion rotation, std::string itemID, std::string itemData);
    void CmdRequestThrowObject(Vector3 position, Quaternion rotation, std::string itemID, Vector3 force);
    void CmdSendMessage(std::string text);
    void CmdOnSpawned(Vector3 position);  // server-only

    void RpcChangeState(std::uint8_t state);
    void RpcAttackAnimation(std::uint8_t attacktype);
    void RpcdoDamage(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                     std::uint8_t damage, float distance, std::uint8_t penetrate, int id, std::uint8_t team);
    void RpcdoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed);
    void RpcdoOverlapDamage(Vector3 origin, Vector3 direction, std::uint8_t damage, float distance, float dot, int id,
                            std::uint8_t team);
    void RpcGotMessage(std::string text);
    void RpcOnSpawned(Vector3 position);

    void TargetReciveItem(std::string itemid, int numtag, int num);
    void TargetReciveItemBackpack(std::string itemdata);
    void TargetReciveStock(NetworkId objectid);
    void TargetGetData(std::string data);

    // ---- Overridable operations ----
    virtual void PlayAttackAnimation(bool attacking, int attacktype);
    virtual void PlayMoveAnimation(float magnitude, float side);
    virtual void Jump();
    virtual void Reload();

    // ---- Movement ----
    void MoveTo(Vector3 dir);
    void Move(Vector3 v);
    void MoveToPosition(Vector3 position);
    float GetCurrentMoveSpeed();
    void Sit();
    void Sit(std::uint8_t state);

    // ---- Attacks ----
    void AttackAnimation(int attacktype);
    void AttackAnimation();
    void AttackTo(Vector3 direction, std::uint8_t attacktype);
    void DoDamage(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                  std::uint8_t damage, float distance, std::uint8_t penetrate, int id, std::uint8_t team);
    void DoDamage();  // the character's own attack
    void DoDamageByItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed);
    void DoOverlapDamage(Vector3 origin, Vector3 direction, std::uint8_t damage, float distance, float dot, int id,
                         std::uint8_t team);

    // ---- Objects ----
    // Throws a throwing item's object: checked and made on the server (run there at once).
    void ThrowObject(Vector3 position, Quaternion rotation, const std::string& itemID, Vector3 force);

    // ---- Interaction ----
    void Checking(Vector3 origin, Vector3 direction);
    void Interactive(Vector3 origin, Vector3 direction);
    void Interactive(GameObject* target);
    // Puts the character at a place (a spawn, the ground beside a vehicle) without the
    // remote copies replaying a path there.
    void PlaceAt(const Vector3& position);
    // What the pickup callbacks do once a pickup answered "Pickup" on the server.
    void PickupItemCallback(const std::string& itemId, int numTag, int quantity);
    void PickupItemBackpackCallback(const std::string& syncItemdata);
    // A container (the object of an ItemStocker) answered: link the two inventories and let
    // the owner open it.
    void PickupStockCallback(GameObject* stocker);

    // ---- Saved data ----
    void SaveCharacterData(bool saveToHost);
    void LoadCharacterData(bool saveToHost);
    void RemoveCharacterData();
    // UserID "_" scene "_" CharacterKey "_" UserName.
    std::string RecordKey() const;

    // ---- Sounds ----
    void PlayDamageSound();
    void PlayIdleSound();

    // ---- Chat ----
    // The line every client shows: the sender's name in the chat colour, then the typed text
    // without style tags or control characters, at most kMaxChatLength code points.
    static std::string FormatChatLine(const std::string& userName, const std::string& typed);

    // This machine moves the character as its local player (the owning client, or the host
    // for its own character).
    bool IsLocalControl() const;
    // Position + DamageOffset: where the character's own attacks and interactions start.
    Vector3 EyePoint() const;
    // The attack simulation of RpcdoDamage (every machine casts the same rays).
    void SimulateAttack(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                        std::uint8_t damage, float distance, std::uint8_t penetrate, int id, std::uint8_t team);

protected:
    void Awake() override;
    void Update() override;
    // The core's per-frame step (after a kind's own step).
    void CharacterUpdate();

    // Server: the full forms, for the server's own callers and after a client's request passed.
    void ServerDoDamage(Vector3 origin, Vector3 direction, std::uint8_t num, std::uint8_t spread, std::uint8_t seed,
                        std::uint8_t damage, float distance, std::uint8_t penetrate, int id, std::uint8_t team);
    void ServerDoDamageByItemIndex(Vector3 origin, Vector3 direction, int itemid, std::uint8_t seed);
    void ServerDoOverlapDamage(Vector3 origin, Vector3 direction, std::uint8_t damage, float distance, float dot, int id,
                               std::uint8_t team);
    // Whether a cosmetic command may run now; logs a refusal.
    bool AllowCosmetic(const char* command);

    // The steps the character kinds share when they are shown or hidden: the player view and
    // controller, the motor (reset), the capsule, the transform sync, and out of any vehicle.
    void SwitchCharacterComponents(bool enable);
    // A component of a type a later part of the game registers, or nullptr.
    static Component* FindComponentByTypeName(const GameObject& object, const char* typeName);
    // Runs one component's handler of a named message; false when it has none.
    static bool InvokeHandler(Component* component, const char* message, const MessageArg& arg = {});


private:
    bool IsPlayerAround() const;
    void DetectNewReport();
    void InterpolateRemote();
    void UpdateVelocity();
    void MoveAnimation();
    void LinkInventories(GameObject& container);
    bool ShotOriginAcceptable(const Vector3& origin, const Vector3& direction, const char* command) const;
    // Distance from `point` to the server's eye point (its copy's position or the last report).
    float DistanceFromEye(const Vector3& point) const;
    // Logs a refused request (one line) and lets the owner's inventory roll back what it took
    // out ahead.
    void Refuse(const char* command, const std::string& why) const;
    // Logs a client's attack request that only the server may make (one line per burst).
    void RefuseAttack(const char* command, CommandRateLimit& logLimit);
    std::string Who() const;
    GameObject* SaveStore() const;

    // Earliest time of the next shot, per firearm (catalogue index): bounded by the catalogue.
    std::map<int, double> shotReadyAt_;
    double throwReadyAt_ = -1e9;  // earliest time of the next throw
    CommandRateLimit chatLimit_{0.5f, 3.0f};
    CommandRateLimit cosmeticLimit_{10.0f, 20.0f};
    CommandRateLimit saveReadLimit_{0.2f, 2.0f};
    CommandRateLimit damageRefusalLog_{0.2f, 1.0f};
    CommandRateLimit biteRefusalLog_{0.2f, 1.0f};
};
