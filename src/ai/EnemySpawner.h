#pragma once
// Creates opponents on the server: on its own at TimeSpawn intervals while a player is within
// the x scale of its object (or always, without PlayerEnter), at most MaxObject alive at a
// time; or in one batch on request ("SpawnOpponents" [int], sent by the battle royale at its
// launch). Each one is a networked copy of a template drawn from ObjectSpawn, dropped onto the
// ground at a whole-metre offset inside a spawn area (a SubSpawner drawn at random, or the
// spawner's own object), named from BotNames, and counted in the match rules' AIs.
//
// An empty ObjectSpawn creates nothing; a batch is clamped to 0 ... the game's BotMax. The
// ground found below a spawn point is the first hit that is not a character.

#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

class EnemySpawner : public Component {
public:
    // ---- Fields (template-settable) ----
    bool AutoSpawn = false;
    std::vector<TemplateRef> ObjectSpawn;
    std::vector<Ref<GameObject>> SubSpawner;  // filled from SubSpawner children at start when empty
    float TimeSpawn = 3.0f;
    int MaxObject = 10;
    std::string PlayerTag = "Player";
    bool PlayerEnter = true;
    std::vector<std::string> BotNames;

    double timetemp = 0.0;
    int indexSpawn = 0;
    std::vector<Ref<GameObject>> spawnList;
    bool OnActive = false;

    GameObject* Spawn();
    std::vector<GameObject*> Spawn(int number);
    int ObjectSpawnedCount() const;
    Vector3 DetectGround(const Vector3& position) const;
    void SpawnOpponents(int number);

protected:
    void Start() override;
    void Update() override;

private:
    bool IsServer() const;
    int named_ = 0;
};
