#include "net/HeadlessPlayer.h"

#include <cmath>
#include <limits>

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "core/GameManager.h"
#include "match/DeathMatchMod.h"
#include "match/NetworkGameplayManager.h"
#include "match/PlayerManager.h"
#include "net/PlayersManager.h"
#include "net/GameNetwork.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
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

void HeadlessPlayer::Update() {
    WatchSession();
    if (world().QuitRequested()) return;
    PlayerManager* players = Korvo::playerManager().Get();
    CharacterSystem* character = players ? players->PlayingCharacter.Get() : nullptr;
    // A team mode waits for a choice after a death: stay on the side this character played
    // for (a first choice goes by this player's connection: odd, team 1), once per try.
    if (DeathMatchMod* teams = world().FindObjectOfType<DeathMatchMod>()) {
        const bool needsTeam = !character || character->HP.Get() == 0;
        GameManager* game = Korvo::gameManager().Get();
        if (needsTeam && game && game->PlayerNetID > 0 && world().time() >= teamChoiceTmp_ + 4.0) {
            teamChoiceTmp_ = world().time();
            const std::uint8_t team =
                character && character->Team.Get() != 0 ? character->Team.Get() : (game->PlayerNetID % 2 == 1 ? 1 : 2);
            Log::Info("korvo: choosing team " + std::to_string(team));
            teams->ChooseTeam(team);
        }
    }
    if (!character || !character->hasAuthority()) return;
    if (character != playing_.Get()) {
        playing_.Reset(character);
        Log::Info("korvo: playing the character of " + character->UserName.Get() + " (net id " +
                  std::to_string(character->NetID.Get()) + ")");
    }
    if (character->HP.Get() == 0) {
        wasDead_ = true;
        return;
    }
    if (wasDead_) {
        wasDead_ = false;
        Log::Info("korvo: respawned for team " + std::to_string(character->Team.Get()));
    }
    // Aboard the drop plane: jump at a random moment of the flight, as people do.
    if (character->transform().parent()) {
        if (jumpAt_ < 0.0) jumpAt_ = world().time() + Random::Range(4.0f, 11.0f);
        if (world().time() >= jumpAt_) world().SendMessage(character->gameObject(), "OutVehicle");
        return;
    }
    jumpAt_ = -1.0;
    Drive(*character);
}

void HeadlessPlayer::Drive(CharacterSystem& character) {
    const double now = world().time();
    auto* inventory = dynamic_cast<CharacterInventory*>(character.inventory.Get());
    auto* gun = inventory ? dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get()) : nullptr;

    if (now >= thinkTmp_ + ThinkInterval) {
        thinkTmp_ = now;
        target_.Reset();
        const Vector3 eye = character.EyePoint();
        // Someone to fight: the nearest living character of someone else in clear view.
        float best = SightRange;
        if (gun)
            for (CharacterSystem* other : world().FindObjectsOfType<CharacterSystem>()) {
                if (other == &character || other->HP.Get() == 0 || !other->IsAlive) continue;
                if (character.Team.Get() != 0 && other->Team.Get() == character.Team.Get()) continue;  // a team mate
                const float d = Math::Magnitude(other->transform().position() - character.transform().position());
                if (d >= best) continue;
                if (!InClearView(eye, other->EyePoint(), character.gameObject(), other->gameObject())) continue;
                best = d;
                target_.Reset(&other->gameObject());
            }
        // Else loot: the nearest item on the ground.
        if (!target_) {
            best = LootRange;
            for (ItemData* item : world().FindObjectsOfType<ItemData>()) {
                NetworkIdentity* identity = item->identity();
                if (!identity || identity->netId == 0 || item->gameObject().tag() != "Item") continue;
                if (unreachable_.count(identity->netId)) continue;
                const float d = Math::Magnitude(item->transform().position() - character.transform().position());
                if (d < best) {
                    best = d;
                    target_.Reset(&item->gameObject());
                }
            }
        }
        // Hold the first firearm carried.
        if (inventory && !gun)
            for (const ItemEntry& entry : inventory->Items)
                if (entry && entry->Item && !entry->InUse && !entry->Item->ItemFPS.empty() &&
                    dynamic_cast<FPSWeaponEquipment*>(entry->Item->FPSPrototype.Get())) {
                    inventory->ToggleUseEquipped(entry);
                    break;
                }
    }

    GameObject* target = target_.Get();
    if (!target) {
        character.Move(Vector3(0));
        if (gun) gun->OnTriggerRelease();
        return;
    }
    const Vector3 to = target->transform().position() - character.transform().position();
    character.transform().SetEulerAngles(Vector3(0, std::atan2(to.x, to.z) * Math::Rad2Deg, 0));
    if (auto* enemy = target->GetComponent<CharacterSystem>(); enemy && gun) {
        character.Move(Vector3(0));
        if (shots++ == 0 || target != lastAnnounced_.Get()) {
            lastAnnounced_.Reset(target);
            Log::Info("korvo: fighting " + (enemy->UserName.Get().empty() ? target->name() : enemy->UserName.Get()));
        }
        gun->Trigger();
        return;
    }
    if (Flat(to) > 2.0f) {
        character.MoveToPosition(target->transform().position());
        return;
    }
    character.Move(Vector3(0));
    if (now >= lastPickup_ + 0.5) {
        lastPickup_ = now;
        // An item that stays after a few tries is out of reach (upstairs, behind a wall): skip it.
        if (NetworkIdentity* identity = target->GetComponent<NetworkIdentity>()) {
            if (++tries_[identity->netId] > 3) {
                unreachable_.insert(identity->netId);
                target_.Reset();
                return;
            }
        }
        // The direct interaction with the object in reach, as a tap on it does.
        character.Interactive(target);
        if (auto* item = target->GetComponent<ItemData>()) Log::Info("korvo: taking " + item->ItemID);
        ++picked;
    }
}

KORVO_COMPONENT(HeadlessPlayer, Field("SightRange", &HeadlessPlayer::SightRange),
                Field("LootRange", &HeadlessPlayer::LootRange))
