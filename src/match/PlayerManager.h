#pragma once
// The local player's side of a match (Korvo::playerManager): finds the character this
// device controls, saves it every SaveInterval, reacts to its death ("Lose" panel, automatic
// respawn, the spectator camera) and respawns it on request. On the server it also creates
// a player's character at a spawn point (InstantiatePlayer), clear of other characters.
//
// Local player states: no character yet → alive → dead (AutoRespawn: respawn after
// AutoRespawnDelay; else the "Lose" panel and the spectator camera on the body) → spectating
// (free-fly camera, no panel) until Reset or the match is left. Nothing runs on a dedicated
// server or while GameManager.IsPlaying is false.
//
// Character templates: CharacterTemplates lists the player character template of each
// character preset index. (When a character creator with its own presets exists it is the
// place to take them from; until then the list is set in the first scene.)
//
// Named messages handled: "Reset" [], "FindASpawnPoint" [SpawnPointQuery].

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

class CharacterSystem;
class SpectreCamera;
struct SpawnPointQuery;

class PlayerManager : public Component {
public:
    // ---- Settings ----
    Ref<CharacterSystem> PlayingCharacter;
    float AutoRespawnDelay = 3.0f;
    bool AutoRespawn = false;
    float SaveInterval = 5.0f;
    bool SavePlayer = true;
    bool SaveToServer = false;
    Ref<SpectreCamera> Spectre;
    std::vector<TemplateRef> CharacterTemplates;  // by character preset index
    float SpawnClearance = 1.2f;  // metres: nearer than this to another character is taken
    int SpawnAttempts = 8;        // points tried before the last one is used anyway

    // ---- Working state ----
    double timeTemp = 0.0;
    bool savePlayerTemp = true;
    double timeAlivetmp = 0.0;
    bool autoRespawntmp = false;
    bool spectreMode = false;
    bool loseOpen = false;  // this manager opened the "Lose" panel and has not closed it

    void Reset();
    // "HitConfirm" from a hitbox that the local player's shot hurt: passed on to the HUD's crosshair.
    void HitConfirm();
    void Respawn(int spawner);
    void Respawn(std::uint8_t team, int spawner);
    void SpectreMode(bool enable);
    // A spawner's position by index (random when out of range; the origin with none), moved
    // within that spawner's footprint, or to another spawner when chosen at random, while
    // another living character stands within SpawnClearance.
    Vector3 FindASpawnPoint(int spawner);
    // Server: creates (does not spawn) a player character of preset `characterIndex` at a
    // spawn point; null for an unknown preset or one without a template.
    GameObject* InstantiatePlayer(int playerID, const std::string& userID, const std::string& userName,
                                  const std::string& characterKey, int characterIndex, std::uint8_t team, int spawner);
    bool IsSpawnClear(const Vector3& point) const;
    // Handler of "FindASpawnPoint": the respawn position of a character.
    void OnFindASpawnPoint(const SpawnPointQuery& query);

protected:
    void Start() override;
    void Update() override;

private:
    void SetLosePanel(bool open);
    void FindPlayingCharacter();
};
