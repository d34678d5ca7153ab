/*
 * Brings a lone player from a loaded level into play in stages: host a session, spawn the
 * character, hand out the kit, then optionally board a vehicle. Update runs the stages in that
 * order, because the kit needs the spawned character's inventory and boarding needs its
 * controller. A stage that returns false ends the frame's work. Progress is kept in Spawned,
 * kitGiven_ and boardStep_, so a finished stage is not repeated on later frames.
 */
#include "control/LocalPlayerStart.h"

#include <algorithm>

#include "characters/CharacterSystem.h"
#include "control/ControlsOverlay.h"
#include "control/FPSController.h"
#include "control/MouseLock.h"
#include "control/PlayerView.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "match/AirplaneSpawner.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/render/Camera.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Vehicle.h"

void LocalPlayerStart::Update() {
    if (++frames_ > kMaxWaitFrames) {
        Log::Error("LocalPlayerStart: the session never became ready; no character");
        world().Destroy(&gameObject());
        return;
    }
    // Spawned is set at the very end of a successful SpawnCharacter, so this stage is retried
    // until the character is complete.
    if (!Spawned) {
        if (!SpawnCharacter()) return;
    }
    // GiveKit can finish in the same frame as the spawn if the inventory is ready at once;
    // otherwise it is asked again next frame.
    if (!kitGiven_ && !GiveKit()) return;
    if (StartIn != "ground" && !Board()) return;
    world().Destroy(&gameObject());
}

// True means nothing is left to do, which includes the cases where boarding is impossible: the
// character then simply stays where it was spawned. boardStep_ carries the progress from one frame
// to the next.
bool LocalPlayerStart::Board() {
    GameObject* object = Spawned.Get();
    auto* controller = object ? object->GetComponent<FPSController>() : nullptr;
    if (!controller) return true;
    ScriptedInput keys(world());
    // These starts are for watching: the controls overlay would hide the view.
    if (ControlsOverlay* overlay = world().FindObjectOfType<ControlsOverlay>(); overlay && overlay->IsShown())
        overlay->Dismiss();
    if (StartIn == "plane") {
        if (boardStep_ == 0) {
            // A drop plane from the launch circle over the middle of the level, with the
            // character in its first seat, as the match rules board their players.
            AirplaneSpawner* spawner = world().FindObjectOfType<AirplaneSpawner>();
            NetworkManager* session = NetworkManager::singleton();
            const Vector3 at = spawner ? spawner->SpawnPoint() : Vector3(0, 150, -250);
            // Points from the launch position to the level's origin, ignoring height: from (0,
            // 150, -250) the heading is (0, 0, 250), normalized to (0, 0, 1).
            Vector3 heading(-at.x, 0.0f, -at.z);
            // A launch point straight above the origin leaves a heading of zero length, which has
            // no direction to normalize.
            if (Math::Magnitude(heading) < 0.01f) heading = Math::Forward;
            GameObject* plane =
                world().Instantiate(TemplateRef{"vehicles/Airplane"}, at, Math::LookRotation(Math::Normalized(heading)));
            auto* vehicle = plane ? plane->GetComponent<Vehicle>() : nullptr;
            if (!vehicle || !session || !session->Spawn(plane)) return true;
            // Boarding comes after the session has spawned the plane, and boardStep_ moves on only
            // then, so a second plane is not made on the next frame.
            vehicle->GetInTheVehicle(object->GetComponent<CharacterDriver>(), vehicle->FindOpenSeatID());
            boardedAt_ = world().time();
            boardStep_ = 1;
            Log::Info("LocalPlayerStart: aboard the plane");
            return false;
        }
        if (JumpAfter < 0) return true;
        // Boarding at 12 s with JumpAfter 5 keeps the component waiting until the world time
        // reaches 17 s, when it taps the key.
        if (world().time() < boardedAt_ + JumpAfter) return false;
        keys.TapKey(KeyCode::F);
        Log::Info("LocalPlayerStart: jumped");
        return true;
    }
    if (StartIn == "car") {
        if (boardStep_ == 0) {
            Vehicle* nearest = nullptr;
            // Larger than a real distance in a level, so the first suitable vehicle is accepted
            // and later ones must be nearer.
            float best = 1e30f;
            for (Vehicle* vehicle : world().FindObjectsOfType<Vehicle>()) {
                const float d = Math::Distance(vehicle->transform().position(), object->transform().position());
                // Vehicles with NeedParachute set are passed over, however near they are.
                if (!vehicle->NeedParachute && d < best) {
                    best = d;
                    nearest = vehicle;
                }
            }
            if (!nearest) return true;
            // Beside the driver's door, on the ground.
            const Transform& car = nearest->transform();
            // Two units to the car's left and two up, so that the downward ray starts above the
            // ground beside it. If the ray hits nothing within 10 units, the character is placed
            // at this raised point.
            Vector3 at = car.position() - car.right() * 2.0f + Vector3(0, 2, 0);
            RaycastHit hit;
            if (Physics::Raycast(at, Vector3(0, -1, 0), hit, 10.0f)) at = hit.point + Vector3(0, 0.05f, 0);
            object->transform().SetPosition(at);
            boardStep_ = 1;
            // The key waits for a later frame, after the character has been moved beside the car.
            return false;
        }
        if (boardStep_ == 1) {
            keys.TapKey(KeyCode::F);
            // Ending the frame here gives the tap a frame of its own before the throttle key goes
            // down.
            boardStep_ = 2;
            return false;
        }
        // The throttle stays down; the component stays to keep nothing else.
        keys.PressKey(KeyCode::W);
        Log::Info("LocalPlayerStart: driving");
        return true;
    }
    return true;
}

// False covers both waiting and failure: while the session is coming up the next Update tries
// again, whereas a failure also destroys this object so that there is no next try.
bool LocalPlayerStart::SpawnCharacter() {
    NetworkManager* session = NetworkManager::singleton();
    if (!session) {
        Log::Error("LocalPlayerStart: no session manager in the scene");
        world().Destroy(&gameObject());
        return false;
    }
    if (!session->isNetworkActive()) {
        // These settings must be in place before StartHost, which opens the session with them.
        session->networkPort = 0;
        session->maxConnections = 1;
        session->maxConnectionsPerAddress = 1;
        // Playing alone: no other machine has any business with this port.
        session->bindAddress = "127.0.0.1";
        if (!session->StartHost()) {
            Log::Error("LocalPlayerStart: the session does not start");
            world().Destroy(&gameObject());
        }
        // Returned even when the host started: readiness is checked from the next frame on.
        return false;
    }
    if (!session->isServerActive() || !session->IsReady(kLocalConnectionId)) return false;

    // The first spawn point by name, set on the ground below it.
    std::vector<GameObject*> points = world().FindGameObjectsWithTag(SpawnTag);
    // Sorting makes the choice independent of the order in which the search returns the points.
    // The names compare as plain text, so "Spawn10" comes before "Spawn2".
    std::sort(points.begin(), points.end(), [](GameObject* a, GameObject* b) { return a->name() < b->name(); });
    Vector3 at = points.empty() ? Vector3(0, 50, 0) : points.front()->transform().position();
    Quaternion rotation = points.empty() ? Math::Identity() : points.front()->transform().rotation();
    RaycastHit hit;
    // Starting 5 units up lets a point placed slightly under the ground still find it, and the ray
    // reaches 195 units below the point. With no hit, the point's own position is kept. The 0.05
    // lifts the character just clear of the surface.
    if (Physics::Raycast(at + Vector3(0, 5, 0), Vector3(0, -1, 0), hit, 200.0f)) at = hit.point + Vector3(0, 0.05f, 0);

    GameObject* object = world().Instantiate(Character, at, rotation);
    CharacterSystem* character = object ? object->GetComponent<CharacterSystem>() : nullptr;
    if (!character) {
        Log::Error("LocalPlayerStart: template '" + Character.name + "' makes no character");
        if (object) world().Destroy(object);
        world().Destroy(&gameObject());
        return false;
    }
    // The identity is filled in before session->Spawn below, and the game manager gets the same
    // network id as the character.
    character->NetID = static_cast<int>(kLocalConnectionId);
    if (GameManager* game = Korvo::gameManager().Get()) {
        game->PlayerNetID = static_cast<int>(kLocalConnectionId);
        character->UserID = game->UserID;
        game->IsPlaying = true;
        // No match rules decide the views when playing alone.
        if (!Korvo::NetworkGameplay()) game->GameViewType = GameView::Both;
    }
    // The character's view replaces the level's cameras (before its own orbit camera exists).
    for (Camera* camera : world().FindObjectsOfType<Camera>())
        if (!camera->transform().IsChildOf(object->transform())) camera->SetEnabled(false);
    // Passing the local connection makes the host's own player the owner of the character.
    session->Spawn(object, kLocalConnectionId);
    if (PlayerView* view = object->GetComponent<PlayerView>()) view->View = View;
    world().SendMessage(*object, "OnPlayerAuthorized");
    // From here on Update skips this method; setting it earlier would let a partly prepared
    // character pass for a finished one.
    Spawned.Reset(object);
    // A controls overlay being read keeps the pointer free; dismissing it locks it.
    const ControlsOverlay* overlay = world().FindObjectOfType<ControlsOverlay>();
    if (LockPointer && !Input::touchSupported() && !(overlay && overlay->IsShown())) MouseLock::SetMouseLocked(true);
    Log::Info("LocalPlayerStart: playing alone at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " +
              std::to_string(at.z));
    return true;
}

bool LocalPlayerStart::GiveKit() {
    GameObject* object = Spawned.Get();
    auto* inventory = object ? object->GetComponent<CharacterInventory>() : nullptr;
    // A character without an inventory counts as served, so that a missing component does not hold
    // up boarding.
    if (!inventory) {
        kitGiven_ = true;
        return true;
    }
    // Items are not added until the inventory reports ready, and kitGiven_ stays false so the next
    // frame asks again.
    if (!inventory->IsReady) return false;
    ItemManager* items = Korvo::itemManager().Get();
    // A package whose template the item manager does not know is skipped and the rest are still
    // added.
    for (const ItemDataPackage& package : Kit)
        if (ItemData* item = items ? items->GetItemDataByTemplate(package.item.name) : nullptr)
            inventory->AddItemByItemData(item, package.Num, -1, -1);
    // The first item of the kit into the hands.
    ItemData* first = Kit.empty() || !items ? nullptr : items->GetItemDataByTemplate(Kit.front().item.name);
    if (ItemEntry entry = first ? inventory->GetItemCollectorByItemIndex(first->ItemIndex) : nullptr) {
        // An EquipIndex of -1 marks an entry that is in no equipment slot, so it is equipped
        // before it is used.
        if (entry->EquipIndex == -1) inventory->EquipItemByCollector(entry);
        // The call is a toggle, so it is made only when equipping has not already put the item in
        // use.
        if (!entry->InUse) inventory->ToggleUseEquipped(entry);
    }
    kitGiven_ = true;
    return true;
}

KORVO_COMPONENT(LocalPlayerStart, Field("Character", &LocalPlayerStart::Character),
                Field("SpawnTag", &LocalPlayerStart::SpawnTag), Field("Kit", &LocalPlayerStart::Kit),
                Field("View", &LocalPlayerStart::View), Field("LockPointer", &LocalPlayerStart::LockPointer),
                Field("StartIn", &LocalPlayerStart::StartIn), Field("JumpAfter", &LocalPlayerStart::JumpAfter))
