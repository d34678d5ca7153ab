/*
 * Creates networked bots on the server. Update decides whether the spawner is active and calls
 * Spawn on a timer, while SpawnOpponents makes a batch through the same Spawn. Each successful
 * Spawn adds to spawnList, whose live entries are counted against MaxObject before the next one.
 */
#include "ai/EnemySpawner.h"

#include <algorithm>
#include <cmath>

#include "ai/AIManager.h"
#include "ai/SubSpawner.h"
#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "match/BattleRoyaleGamePlay.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

bool EnemySpawner::IsServer() const {
    NetworkManager* session = NetworkManager::singleton();
    return session && session->isServerActive();
}

void EnemySpawner::Start() {
    timetemp = world().time();
    // Areas set beforehand win over the child search. The member SubSpawner hides the class of the
    // same name, hence the leading :: on the type.
    if (SubSpawner.empty())
        for (::SubSpawner* area : gameObject().GetComponentsInChildren<::SubSpawner>(true))
            SubSpawner.emplace_back(&area->gameObject());
}

void EnemySpawner::Update() {
    if (!IsServer()) return;
    OnActive = false;
    if (PlayerEnter) {
        const float radius = transform().lossyScale().x;
        const Vector3 p = transform().position();
        for (GameObject* player : world().FindGameObjectsWithTag(PlayerTag))
            if (player && !player->IsBeingDestroyed() && Math::Distance(player->transform().position(), p) < radius)
                OnActive = true;
        if (!OnActive) return;
    } else {
        OnActive = true;
    }
    // The timer restarts whether or not Spawn made anything, so a full spawner tries again only
    // after another TimeSpawn.
    if (AutoSpawn && world().time() > timetemp + TimeSpawn) {
        Spawn();
        timetemp = world().time();
    }
}

// Entries of dead bots stay in spawnList, so its size is not the number alive; just the live ones
// are counted here.
int EnemySpawner::ObjectSpawnedCount() const {
    return static_cast<int>(std::count_if(spawnList.begin(), spawnList.end(), [](const Ref<GameObject>& o) {
        return o && !o->IsBeingDestroyed();
    }));
}

// The ray goes down from the given height, so ground above that point is not found. With no
// suitable hit within 1000 metres the position comes back unchanged.
Vector3 EnemySpawner::DetectGround(const Vector3& position) const {
    // The ground, not a character standing there: bots spawned on one spot would stack up.
    for (const RaycastHit& hit : Physics::RaycastAll(position, -Math::Up, 1000.0f))
        if (hit.collider && !hit.collider->gameObject().GetComponentInParent<CharacterController>()) return hit.point;
    return position;
}

// Returns null, with nothing added to the lists, when there is no template, the cap is reached,
// this is not an active server, or creating the object fails.
GameObject* EnemySpawner::Spawn() {
    if (ObjectSpawn.empty()) return nullptr;
    const int n = ObjectSpawnedCount();
    indexSpawn = Random::Range(0, static_cast<int>(ObjectSpawn.size()));
    const TemplateRef& templ = ObjectSpawn[static_cast<size_t>(indexSpawn)];
    if (templ.empty() || n >= MaxObject) return nullptr;
    NetworkManager* session = NetworkManager::singleton();
    if (!session || !session->isServerActive()) return nullptr;

    const Transform* area = &transform();
    std::vector<GameObject*> areas;
    // Areas destroyed since Start are left out of the draw; with none left the spawner's own
    // transform is the area.
    for (const Ref<GameObject>& a : SubSpawner)
        if (a && !a->IsBeingDestroyed()) areas.push_back(a.Get());
    if (!areas.empty()) area = &areas[static_cast<size_t>(Random::Range(0, static_cast<int>(areas.size())))]->transform();
    const Vector3 c = area->position(), s = area->lossyScale();
    // Half the scale is cut to whole metres: a scale of 21 gives 10.5, so h is 10 and offsets
    // start at -10. A scale of 1.8 gives 0.9, so h is 0 and the centre is used instead of drawing
    // from an empty range.
    const int h = static_cast<int>(s.x * 0.5f), k = static_cast<int>(s.z * 0.5f);
    const int x = h > 0 ? Random::Range(-h, h) : 0, z = k > 0 ? Random::Range(-k, k) : 0;
    const Vector3 position = DetectGround(c + Vector3(static_cast<float>(x), 0, static_cast<float>(z)));

    GameObject* object = world().Instantiate(templ, position, Quaternion(1, 0, 0, 0));
    if (!object) return nullptr;
    if (!BotNames.empty())
        if (auto* character = object->GetComponent<CharacterSystem>()) {
            // Names are used in order, then again with a number. With 3 names and named_ at 4, 4 %
            // 3 picks index 1 and 4 / 3 + 1 adds " 2"; the first three bots get plain names.
            const std::string& name = BotNames[static_cast<size_t>(named_ % static_cast<int>(BotNames.size()))];
            character->UserName = named_ < static_cast<int>(BotNames.size())
                                      ? name
                                      : name + " " + std::to_string(named_ / static_cast<int>(BotNames.size()) + 1);
            ++named_;
        }
    // The object is not in spawnList or AIs yet, so destroying it after a failed network spawn
    // leaves no entry behind.
    if (!session->Spawn(object)) {
        world().Destroy(object);
        return nullptr;
    }
    spawnList.emplace_back(object);
    // Under other match rules the cast gives null and the bot is tracked in spawnList alone.
    if (auto* rules = dynamic_cast<BattleRoyaleGamePlay*>(Korvo::NetworkGameplay().Get())) rules->AIs.emplace_back(object);
    return object;
}

// One entry per attempt, null for each that failed, so callers must check the entries. A number of
// zero or less gives an empty list.
std::vector<GameObject*> EnemySpawner::Spawn(int number) {
    std::vector<GameObject*> out;
    for (int i = 0; i < number; ++i) out.push_back(Spawn());
    return out;
}

void EnemySpawner::SpawnOpponents(int number) {
    const GameManager* gm = Korvo::gameManager().Get();
    // Without a game manager the limit is 0 and no bots are made. With a BotMax of 40, a request
    // for 60 becomes 40 and a negative one becomes 0.
    const int most = gm ? std::max(0, gm->BotMax) : 0;
    const int count = std::clamp(number, 0, most);
    if (count != number) Log::Warning("EnemySpawner: " + std::to_string(number) + " bots asked, " + std::to_string(count) + " spawned");
    // The cap has to be raised before the batch, since Spawn stops at MaxObject. It stays in force
    // afterwards for AutoSpawn too, and bots already alive count against it.
    MaxObject = count;
    const auto made = Spawn(count);
    const int created = static_cast<int>(std::count_if(made.begin(), made.end(), [](GameObject* o) { return o; }));
    Log::Info("EnemySpawner: " + std::to_string(created) + " bots spawned");
}

KORVO_COMPONENT(EnemySpawner, Field("AutoSpawn", &EnemySpawner::AutoSpawn), Field("ObjectSpawn", &EnemySpawner::ObjectSpawn),
                Field("TimeSpawn", &EnemySpawner::TimeSpawn), Field("MaxObject", &EnemySpawner::MaxObject),
                Field("PlayerTag", &EnemySpawner::PlayerTag), Field("PlayerEnter", &EnemySpawner::PlayerEnter),
                Field("BotNames", &EnemySpawner::BotNames), Message("SpawnOpponents", &EnemySpawner::SpawnOpponents))
