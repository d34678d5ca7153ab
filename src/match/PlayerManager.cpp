/*
 * Follows the local player's character frame by frame and picks the points where characters enter
 * the world. Update looks for the controlled character until it has one, saves it while it lives,
 * answers its death with a respawn request or the lose panel, and then steers the spectator camera
 * from the same health value. The spawn half does not depend on that loop: InstantiatePlayer and
 * the spawn-point message both go through FindASpawnPoint. Start has to run before Reset, which
 * restores the two settings Start stored.
 */
#include "match/PlayerManager.h"

#include <algorithm>

#include "characters/CharacterRequests.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/HudLink.h"
#include "match/PlayerSpawner.h"
#include "match/SpectreCamera.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"

void PlayerManager::Start() {
    savePlayerTemp = SavePlayer;
    autoRespawntmp = AutoRespawn;
}

void PlayerManager::Reset() {
    spectreMode = false;
    SavePlayer = savePlayerTemp;
    AutoRespawn = autoRespawntmp;
}

void PlayerManager::Respawn(int spawner) {
    // A living or missing character turns the call into a no-op, so callers need not check first.
    if (CharacterSystem* c = PlayingCharacter.Get(); c && c->HP.Get() == 0) c->ReSpawn(spawner);
}

void PlayerManager::Respawn(std::uint8_t team, int spawner) {
    if (CharacterSystem* c = PlayingCharacter.Get(); c && c->HP.Get() == 0) c->ReSpawn(team, spawner);
}

void PlayerManager::SetLosePanel(bool open) {
    // Update may call this every frame, so only a change of state reaches the HUD. A page opened
    // by other code leaves loseOpen false and is not closed from here.
    if (open == loseOpen) return;
    loseOpen = open;
    if (open) HudLink::OpenPanelByName("Lose");
    else if (GameObject* hud = HudLink::Hud()) world().SendMessage(*hud, "ClosePanelByName", std::string("Lose"));
}

void PlayerManager::SpectreMode(bool enable) {
    // While this is true, Update leaves the panel closed; otherwise, with AutoRespawn off, it
    // would reopen for a dead player on the next frame.
    spectreMode = enable;
    if (SpectreCamera* spectre = Spectre.Get()) {
        spectre->SetEnabled(!enable);
        if (Component* freeFly = spectre->gameObject().GetComponentByTypeName("FreeFlyCamera")) freeFly->SetEnabled(enable);
    }
    SetLosePanel(false);
}

bool PlayerManager::IsSpawnClear(const Vector3& point) const {
    for (CharacterSystem* c : world().FindObjectsOfType<CharacterSystem>()) {
        if (c->HP.Get() == 0) continue;
        const Vector3 d = c->transform().position() - point;
        // Distance is measured on the ground plane, with height as a separate limit. With the
        // default clearance of 1.2, a character 1.0 m off in x and 0.5 m in z is about 1.12 m away
        // and blocks the point; the same offset 4 m higher does not.
        if (Math::Magnitude(Vector3(d.x, 0.0f, d.z)) < SpawnClearance && std::abs(d.y) < 3.0f) return false;
    }
    return true;
}

Vector3 PlayerManager::FindASpawnPoint(int spawner) {
    const std::vector<PlayerSpawner*> spawners = world().FindObjectsOfType<PlayerSpawner>();
    if (spawners.empty()) return Vector3(0);
    const int count = static_cast<int>(spawners.size());
    const bool random = spawner < 0 || spawner >= count;
    int index = random ? Random::Range(0, count) : spawner;
    // The first candidate is the marker's exact position; only the redraws below go through
    // SpawnPoint and its ground search.
    Vector3 point = spawners[static_cast<size_t>(index)]->transform().position();
    // A point where another character stands would put two capsules into one another: try
    // other points of the same spawner (or, for a random choice, of any spawner).
    for (int attempt = 0; attempt < SpawnAttempts && !IsSpawnClear(point); ++attempt) {
        if (random) index = Random::Range(0, count);
        // With 8 attempts, the marker and the first seven redraws are tested, and the eighth
        // redraw is returned untested, so the search ends even in a crowd.
        point = spawners[static_cast<size_t>(index)]->SpawnPoint();
    }
    return point;
}

void PlayerManager::OnFindASpawnPoint(const SpawnPointQuery& query) {
    // The answer travels back inside the query. Found is set even when there is no spawner and the
    // position is the origin.
    query.Position = FindASpawnPoint(query.Spawner);
    query.Found = true;
}

GameObject* PlayerManager::InstantiatePlayer(int playerID, const std::string& userID, const std::string& userName,
                                             const std::string& characterKey, int characterIndex, std::uint8_t team,
                                             int spawner) {
    if (characterIndex < 0 || characterIndex >= static_cast<int>(CharacterTemplates.size())) return nullptr;
    const TemplateRef& templ = CharacterTemplates[static_cast<size_t>(characterIndex)];
    if (templ.empty()) return nullptr;
    GameObject* object = world().Instantiate(templ, FindASpawnPoint(spawner));
    if (!object) return nullptr;
    if (auto* character = object->GetComponent<CharacterSystem>()) {
        // Identity is filled in before the object is returned, so it is in place when the caller
        // spawns it.
        character->NetID = playerID;
        character->Team = team;
        character->CharacterKey = characterKey;
        character->UserName = userName;
        character->UserID = userID;
    }
    return object;
}

void PlayerManager::FindPlayingCharacter() {
    for (CharacterSystem* c : world().FindObjectsOfType<CharacterSystem>()) {
        if (!c->IsMine) continue;
        PlayingCharacter.Reset(c);
        spectreMode = false;
        // Loading is requested on discovery; the periodic save in Update can run on the next frame
        // at the earliest, so it cannot come first.
        if (SavePlayer && Korvo::playerSave()) c->LoadCharacterData(SaveToServer);
    }
}

void PlayerManager::Update() {
    if (Korvo::dedicatedManager()) return;
    if (NetworkManager* session = NetworkManager::singleton(); session && session->isServerActive() && !session->isClientActive())
        return;
    GameManager* game = Korvo::gameManager().Get();
    if (!game || !game->IsPlaying) return;
    const double now = world().time();
    CharacterSystem* character = PlayingCharacter.Get();
    if (!character) {
        FindPlayingCharacter();
    } else {
        const bool alive = character->HP.Get() > 0;
        if (Korvo::playerSave() && alive) {
            // With the default interval of 5, a save at 20.0 is followed by one on the first frame
            // at or after 25.0.
            if (now >= timeTemp + SaveInterval) {
                timeTemp = now;
                if (SavePlayer) character->SaveCharacterData(SaveToServer);
            }
            SetLosePanel(false);
            timeAlivetmp = now;
        }
        if (!alive) {
            if (AutoRespawn) {
                // With timeAlivetmp at 10.0 and a delay of 3, the request goes out on the first
                // frame after 13.0; if the character is still dead, the next follows a full delay
                // later.
                if (now > timeAlivetmp + AutoRespawnDelay) {
                    Respawn(-1);
                    SetLosePanel(false);
                    Log::Info("Chaacter respawned (" + std::to_string(now) + ")");
                    timeAlivetmp = now;  // one request per delay while the answer travels
                }
            } else if (!spectreMode) {
                SetLosePanel(true);
            }
        }
    }
    // Read again because FindPlayingCharacter may have filled the reference during this frame.
    character = PlayingCharacter.Get();
    if (SpectreCamera* spectre = Spectre.Get()) {
        if (character) {
            if (character->HP.Get() > 0) {
                spectre->Active(false);
                spectre->LookingAt(character->transform().position());
                character->spectreThis = true;
            } else {
                spectre->Active(true);
            }
        }
    } else if (SpectreCamera* found = world().FindObjectOfType<SpectreCamera>()) {
        // The camera is only stored here; it is first driven on the next frame.
        Spectre.Reset(found);
    }
}

void PlayerManager::HitConfirm() { HudLink::HitConfirm(); }

KORVO_COMPONENT(PlayerManager, Field("AutoRespawnDelay", &PlayerManager::AutoRespawnDelay),
                Field("AutoRespawn", &PlayerManager::AutoRespawn), Field("SaveInterval", &PlayerManager::SaveInterval),
                Field("SavePlayer", &PlayerManager::SavePlayer), Field("SaveToServer", &PlayerManager::SaveToServer),
                Field("CharacterTemplates", &PlayerManager::CharacterTemplates),
                Field("SpawnClearance", &PlayerManager::SpawnClearance), Field("SpawnAttempts", &PlayerManager::SpawnAttempts),
                Message("Reset", &PlayerManager::Reset), Message("FindASpawnPoint", &PlayerManager::OnFindASpawnPoint),
                Message("HitConfirm", &PlayerManager::HitConfirm))
