#include "net/HeadlessPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "characters/CharacterSystem.h"
#include "control/FPSCamera.h"
#include "control/FPSController.h"
#include "control/MouseLock.h"
#include "control/PlayerInputController.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "core/GameManager.h"
#include "match/CharacterSkyDriving.h"
#include "match/DeathMatchMod.h"
#include "match/NetworkGameplayManager.h"
#include "match/PlayerManager.h"
#include "net/PlayersManager.h"
#include "net/GameNetwork.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"

namespace {

float Flat(const Vector3& d) { return std::hypot(d.x, d.z); }

// Whether nothing stands between the eye and the point (the shooter's own body aside).
bool InClearView(const Vector3& eye, const Vector3& point, GameObject& self, GameObject& target) {
    const Vector3 d = point - eye;
    const float distance = Math::Magnitude(d);
    if (distance < 1e-3f) return true;
    RaycastHit hit;
    if (!Physics::Raycast(eye, d / distance, hit, distance)) return true;
    GameObject* hitObject = hit.collider ? &hit.collider->gameObject() : nullptr;
    if (!hitObject) return false;
    const Transform& root = hitObject->transform().root();
    return &root == &target.transform().root() || &root == &self.transform().root();
}

// Where to aim at a character: its chest, a little below the eyes.
Vector3 AimPoint(const CharacterSystem& other) { return other.EyePoint() - Vector3(0, 0.35f, 0); }

// A firearm: a weapon that fires rounds (a knife or an axe uses none).
bool IsFirearm(const Component* item) {
    auto* weapon = dynamic_cast<const FPSWeaponEquipment*>(item);
    return weapon && !weapon->ItemUsed.empty();
}

FPSWeaponEquipment* GunInHands(const CharacterSystem& character) {
    auto* inventory = dynamic_cast<CharacterInventory*>(character.inventory.Get());
    FPSItemEquipment* held = inventory ? inventory->FPSEquipment.Get() : nullptr;
    return IsFirearm(held) ? static_cast<FPSWeaponEquipment*>(held) : nullptr;
}

// Rounds left to fire: the magazine and what the inventory holds for it.
bool HasRounds(const FPSWeaponEquipment& gun) {
    if (gun.Ammo > 0 || gun.InfinityAmmo) return true;
    ItemData* ammo = gun.AmmoItem();
    CharacterInventory* inventory = gun.Inventory();
    return ammo && inventory ? inventory->GetItemNum(ammo) > 0 : gun.AmmoHave > 0;
}

bool CarriesGun(const CharacterSystem& character) {
    auto* inventory = dynamic_cast<CharacterInventory*>(character.inventory.Get());
    if (!inventory) return false;
    for (const ItemEntry& entry : inventory->Items)
        if (entry && entry->Item && !entry->Item->ItemFPS.empty() && IsFirearm(entry->Item->FPSPrototype.Get()))
            return true;
    return false;
}

// Whether dry land lies under the character (the plane it rides and its own body aside):
// a person jumps over the island, not over the sea.
bool LandBelow(const CharacterSystem& character) {
    const Transform& root = character.transform().root();
    for (const RaycastHit& hit : Physics::RaycastAll(character.transform().position(), -Math::Up, 1000.0f))
        if (hit.collider && &hit.collider->transform().root() != &root) return hit.point.y > 1.0f;
    return false;
}

}  // namespace

void HeadlessPlayer::WatchSession() {
    GameNetwork* network = GameNetwork::Instance();
    if (!network) return;
    const double now = world().time();
    if (startedAt_ < 0) startedAt_ = now;
    if (network->joiningMatch) return;  // the matchmaker has not answered yet
    if (network->isClientActive()) {
        if (network->LocalPlayer()) joined = true;
        if (world().ActiveSceneName() != scene_) {
            scene_ = world().ActiveSceneName();
            Log::Info("korvo: in scene " + scene_);
        }
        if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get(); rules && rules->EndgameRanked > 0 && rank == 0) {
            rank = rules->EndgameRanked;
            if (PlayersManager* registry = rules->playersManager.Get())
                Log::Info("korvo: registry " + registry->PlayersData.Get());
        }
        // A host on a device leads everyone back to its lobby once the match is over; this
        // player has its result by then, and so its run is done.
        if (rank > 0 && network->IsOnLobby("")) {
            EndReason = "the match is over: rank " + std::to_string(rank);
            Log::Info("korvo: " + EndReason + " (" + std::to_string(picked) + " pickups tried, " + std::to_string(shots) +
                      " shots)");
            world().RequestQuit();
            return;
        }
        if (!joined && now > startedAt_ + ConnectTimeout) {
            EndedBadly = true;
            EndReason = "no answer from the server within " + std::to_string(static_cast<int>(ConnectTimeout)) + " s";
            world().RequestQuit();
        }
        return;
    }
    // The client has stopped: the match is over, or the server is gone, refused us or dropped us.
    const DisconnectReason reason = network->LastClientDisconnectReason();
    if (rank > 0 && reason == DisconnectReason::Normal && network->lastClientEnd == "the connection closed") {
        EndReason = "the match is over: rank " + std::to_string(rank);
        Log::Info("korvo: " + EndReason + " (" + std::to_string(picked) + " pickups tried, " + std::to_string(shots) +
                  " shots)");
        world().RequestQuit();
        return;
    }
    EndedBadly = true;
    if (!network->lastClientEnd.empty() && network->lastClientEnd != "the connection closed") EndReason = network->lastClientEnd;
    else if (reason == DisconnectReason::ServerFull) EndReason = "refused by the server: server full";
    else if (reason == DisconnectReason::AddressFull)
        EndReason = "refused by the server: too many players from this address (the server is not full)";
    else if (reason == DisconnectReason::Kicked) EndReason = "dropped by the server";
    else if (reason == DisconnectReason::Timeout) EndReason = joined ? "lost the server (time-out)" : "no answer from the server";
    else if (reason == DisconnectReason::Error) EndReason = "connection error";
    else EndReason = "the server closed the connection";
    world().RequestQuit();
}

HeadlessPlayer::HeadlessPlayer() = default;
HeadlessPlayer::~HeadlessPlayer() = default;

void HeadlessPlayer::Awake() {
    // The desktop controller reads the scripted controls every frame; added after this
    // component, it runs after it in each frame and so sees this frame's presses.
    if (!GetComponent<PlayerInputController>()) gameObject().AddComponent<PlayerInputController>();
}

ScriptedInput& HeadlessPlayer::Input() {
    if (!input_) input_ = std::make_unique<ScriptedInput>(world());
    return *input_;
}

void HeadlessPlayer::Tap(const char* button) {
    Input().PressButton(button);
    tapped_.push_back(button);
}

void HeadlessPlayer::Neutral() {
    ScriptedInput& in = Input();
    in.SetAxis("Horizontal", 0.0f);
    in.SetAxis("Vertical", 0.0f);
    in.SetAxis("Stick Look X", 0.0f);
    in.SetAxis("Stick Look Y", 0.0f);
    in.ReleaseButton("Jump");
    if (firing_) in.ReleaseButton("Fire1");
    firing_ = false;
}

void HeadlessPlayer::Update() {
    WatchSession();
    if (world().QuitRequested()) return;
    // Buttons tapped in the last frame come up now: the controller saw one press.
    for (const char* button : tapped_) Input().ReleaseButton(button);
    tapped_.clear();
    PlayerManager* players = Korvo::playerManager().Get();
    CharacterSystem* character = players ? players->PlayingCharacter.Get() : nullptr;
    // A team mode waits for a choice after a death: once the rules' respawn delay has passed
    // (then again every few seconds), stay on the side this character played for (a first
    // choice goes by this player's connection: odd, team 1).
    if (DeathMatchMod* teams = world().FindObjectOfType<DeathMatchMod>()) {
        const bool needsTeam = !character || character->HP.Get() == 0;
        GameManager* game = Korvo::gameManager().Get();
        const double now = world().time();
        if (!needsTeam) deadSeen_ = -1.0;
        else if (deadSeen_ < 0.0) deadSeen_ = now;
        NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
        const double delay = rules ? rules->RespawnDelay + 0.25 : 0.0;
        if (needsTeam && game && game->PlayerNetID > 0 && now >= deadSeen_ + delay && now >= teamChoiceTmp_ + 3.0) {
            teamChoiceTmp_ = now;
            const std::uint8_t team =
                character && character->Team.Get() != 0 ? character->Team.Get() : (game->PlayerNetID % 2 == 1 ? 1 : 2);
            Log::Info("korvo: choosing team " + std::to_string(team));
            teams->ChooseTeam(team);
        }
    }
    FPSController* controller = character ? character->GetComponent<FPSController>() : nullptr;
    if (!character || !controller || !character->hasAuthority()) {
        Neutral();
        return;
    }
    if (character != playing_.Get()) {
        playing_.Reset(character);
        Log::Info("korvo: playing the character of " + character->UserName.Get() + " (net id " +
                  std::to_string(character->NetID.Get()) + ")");
    }
    if (character->HP.Get() == 0) {
        wasDead_ = true;
        Neutral();
        return;
    }
    if (wasDead_) {
        wasDead_ = false;
        target_.Reset();
        Log::Info("korvo: respawned for team " + std::to_string(character->Team.Get()));
    }
    // The controller aims and fires only with the pointer captured: click into the view, as
    // a person does after a menu; if no click captures it (a HUD's menus own the pointer),
    // the window grabs it.
    if (!MouseLock::MouseLocked()) {
        Neutral();
        if (!lockClicked_) {
            lockClicked_ = true;
            Tap("Fire1");
        } else {
            MouseLock::SetMouseLocked(true);
        }
        return;
    }
    lockClicked_ = false;
    // Aboard the drop plane: jump at a random moment of the flight over land, as people do
    // (the plane drops whoever is still aboard at the end of its way).
    if (character->transform().parent()) {
        Neutral();
        if (jumpAt_ < 0.0) jumpAt_ = world().time() + Random::Range(4.0f, 11.0f);
        if (world().time() >= jumpAt_ && LandBelow(*character)) {
            // Again only if still aboard well after the server had time to answer: a second
            // press once falling would open the parachute high up.
            jumpAt_ = world().time() + 3.0;
            Tap("Vehicle");
        }
        return;
    }
    jumpAt_ = -1.0;
    // Falling from the plane: hands off the sticks, straight down to where it jumped (the
    // parachute opens by itself).
    if (auto* sky = character->GetComponent<CharacterSkyDriving>(); sky && sky->isJumpped && !sky->isGrounded) {
        Neutral();
        return;
    }
    Drive(*character, *controller);
}

// ============================================================================
// What to do
// ============================================================================

void HeadlessPlayer::ChooseTarget(CharacterSystem& character) {
    target_.Reset();
    targetIsEnemy_ = false;
    const Vector3 eye = character.EyePoint();
    const Vector3 at = character.transform().position();
    FPSWeaponEquipment* held = GunInHands(character);
    const bool armed = held ? HasRounds(*held) : CarriesGun(character);
    // Someone to fight: the nearest living character of someone else in clear view.
    float best = SightRange;
    GameObject* nearestEnemy = nullptr;
    float nearestEnemyDistance = 1e9f;
    for (CharacterSystem* other : world().FindObjectsOfType<CharacterSystem>()) {
        if (other == &character || other->HP.Get() == 0 || !other->IsAlive) continue;
        if (character.Team.Get() != 0 && other->Team.Get() == character.Team.Get()) continue;  // a team mate
        // Nobody aboard the plane or still falling from it: out of reach for a bot's aim.
        if (other->transform().parent()) continue;
        if (auto* sky = other->GetComponent<CharacterSkyDriving>(); sky && sky->isJumpped && !sky->isGrounded) continue;
        const float d = Math::Magnitude(other->transform().position() - at);
        if (d < nearestEnemyDistance) nearestEnemyDistance = d, nearestEnemy = &other->gameObject();
        if (!armed || d >= best) continue;
        if (!InClearView(eye, AimPoint(*other), character.gameObject(), other->gameObject())) continue;
        best = d;
        target_.Reset(&other->gameObject());
        targetIsEnemy_ = true;
    }
    if (target_) return;
    // Else loot: the nearest item on the ground.
    best = LootRange;
    for (ItemData* item : world().FindObjectsOfType<ItemData>()) {
        NetworkIdentity* identity = item->identity();
        if (!identity || identity->netId == 0 || item->gameObject().tag() != "Item") continue;
        if (unreachable_.count(identity->netId)) continue;
        const float d = Math::Magnitude(item->transform().position() - at);
        if (d < best) {
            best = d;
            target_.Reset(&item->gameObject());
        }
    }
    // Else go where the fight is.
    if (!target_ && armed && nearestEnemy) {
        target_.Reset(nearestEnemy);
        targetIsEnemy_ = false;
    }
}

void HeadlessPlayer::TakeGunInHands(CharacterSystem& character) {
    // A gun in the hands with rounds to fire stays, and so does one being reloaded (its
    // rounds are on their way from the bag into the magazine); an empty one makes way.
    FPSWeaponEquipment* held = GunInHands(character);
    if ((held && (HasRounds(*held) || held->reloading)) || !CarriesGun(character)) return;
    const double now = world().time();
    if (now < lastScroll_ + 0.3) return;
    lastScroll_ = now;
    Input().Scroll(-1.0f);  // the wheel: the next item on the shortcuts into the hands
}

// ============================================================================
// Working the controls
// ============================================================================

float HeadlessPlayer::LookAt(CharacterSystem& character, FPSController& controller, const Vector3& point) {
    // Where the view points now: the interaction pointer of the camera rig (the body without one).
    Vector3 origin = character.EyePoint();
    Vector3 forward = character.transform().forward();
    if (auto* rig = character.gameObject().GetComponentInChildren<FPSCamera>())
        if (GameObject* pointer = rig->RayPointer.Get()) {
            origin = pointer->transform().position();
            forward = pointer->transform().forward();
        }
    const Vector3 to = point - origin;
    const float length = Math::Magnitude(to);
    if (length < 1e-3f) return 0.0f;
    const Vector3 want = to / length;
    const float yawNow = std::atan2(forward.x, forward.z) * Math::Rad2Deg;
    const float yawWant = std::atan2(want.x, want.z) * Math::Rad2Deg;
    const float pitchNow = std::asin(std::clamp(forward.y, -1.0f, 1.0f)) * Math::Rad2Deg;
    const float pitchWant = std::asin(std::clamp(want.y, -1.0f, 1.0f)) * Math::Rad2Deg;
    float yawError = std::fmod(yawWant - yawNow + 540.0f, 360.0f) - 180.0f;
    const float pitchError = pitchWant - pitchNow;
    // The stick moves the view by the controller's sensitivity per unit; at most TurnRate
    // degrees a second.
    const float cap = TurnRate * std::max(world().deltaTime(), 1e-3f);
    const auto stick = [&](float error, float sensitivity) {
        return sensitivity > 0.0f ? std::clamp(error, -cap, cap) / sensitivity : 0.0f;
    };
    Input().SetAxis("Stick Look X", stick(yawError, controller.sensitivityX));
    Input().SetAxis("Stick Look Y", stick(pitchError, controller.sensitivityY));
    return std::hypot(yawError, pitchError);
}

void HeadlessPlayer::WalkTowards(CharacterSystem& character, const Vector3& point, float speed) {
    const double now = world().time();
    const Vector3 at = character.transform().position();
    // Stuck against something: jump, and step aside for a moment.
    if (now >= stuckTmp_ + 1.0) {
        if (speed > 0.0f && Flat(at - stuckAt_) < 0.3f) {
            Tap("Jump");
            sidestep_ = -sidestep_;
            sidestepUntil_ = now + 0.8;
        }
        stuckAt_ = at;
        stuckTmp_ = now;
    }
    (void)point;
    Input().SetAxis("Vertical", speed);
    Input().SetAxis("Horizontal", now < sidestepUntil_ ? sidestep_ : 0.0f);
}

void HeadlessPlayer::Drive(CharacterSystem& character, FPSController& controller) {
    const double now = world().time();
    ScriptedInput& in = Input();
    if (now >= thinkTmp_ + ThinkInterval) {
        thinkTmp_ = now;
        ChooseTarget(character);
        TakeGunInHands(character);
    }
    FPSWeaponEquipment* gun = GunInHands(character);
    // An empty magazine: the reload button, once the last reload had its time.
    if (gun && gun->Ammo <= 0 && HasRounds(*gun) && !gun->reloading && now >= lastReload_ + gun->ReloadTime + 0.5) {
        lastReload_ = now;
        ++reloads;
        Tap("Reload");
        Log::Info("korvo: reloading");
    }

    GameObject* target = target_.Get();
    auto* enemy = target ? target->GetComponent<CharacterSystem>() : nullptr;
    if (enemy && (enemy->HP.Get() == 0 || !enemy->IsAlive)) target = nullptr;
    if (!target) {
        Neutral();
        return;
    }
    if (enemy && targetIsEnemy_ && gun && HasRounds(*gun)) {
        const float off = LookAt(character, controller, AimPoint(*enemy));
        const float distance = Math::Magnitude(enemy->transform().position() - character.transform().position());
        WalkTowards(character, target->transform().position(), distance > gun->Distance * 0.7f ? 1.0f : 0.0f);
        // On target: the trigger; a semi-automatic gun shot by shot (press, release).
        const bool fire = off <= AimTolerance && gun->Ammo > 0 && (gun->HoldFire || !firing_);
        if (fire && (shots++ == 0 || target != lastAnnounced_.Get())) {
            lastAnnounced_.Reset(target);
            Log::Info("korvo: fighting " + (enemy->UserName.Get().empty() ? target->name() : enemy->UserName.Get()));
        }
        if (fire) in.PressButton("Fire1");
        else in.ReleaseButton("Fire1");
        firing_ = fire;
        return;
    }
    if (firing_) in.ReleaseButton("Fire1");
    firing_ = false;
    const Vector3 to = target->transform().position() - character.transform().position();
    if (enemy) {  // towards the fight
        LookAt(character, controller, target->transform().position() + Vector3(0, 1.4f, 0));
        WalkTowards(character, target->transform().position(), 1.0f);
        return;
    }
    const float off = LookAt(character, controller, target->transform().position());
    if (Flat(to) > 1.6f) {
        // Turn first, then walk: a person walks where it looks.
        WalkTowards(character, target->transform().position(), off < 45.0f ? 1.0f : 0.2f);
        return;
    }
    WalkTowards(character, target->transform().position(), 0.0f);
    if (off > AimTolerance * 2.0f || now < lastPickup_ + 0.5) return;
    lastPickup_ = now;
    // An item that stays after a few tries is out of reach (upstairs, behind a wall): skip it.
    if (NetworkIdentity* identity = target->GetComponent<NetworkIdentity>()) {
        if (++tries_[identity->netId] > 4) {
            unreachable_.insert(identity->netId);
            target_.Reset();
            return;
        }
    }
    Tap("Interact");
    if (auto* item = target->GetComponent<ItemData>()) Log::Info("korvo: taking " + item->ItemID);
    ++picked;
}

KORVO_COMPONENT(HeadlessPlayer, Field("SightRange", &HeadlessPlayer::SightRange),
                Field("LootRange", &HeadlessPlayer::LootRange), Field("TurnRate", &HeadlessPlayer::TurnRate),
                Field("AimTolerance", &HeadlessPlayer::AimTolerance))
