#include "match/BattleRoyaleGamePlay.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "characters/AttackScope.h"
#include "characters/DamageManager.h"
#include "characters/PlayerCharacter.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "match/Airplane.h"
#include "match/AirplaneSpawner.h"
#include "match/CharacterSkyDriving.h"
#include "match/HudLink.h"
#include "net/PlayersManager.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"
#include "vehicles/CharacterDriver.h"

namespace {

constexpr double kWarningWindow = 60.0;   // warnings only in the last minute before a ring closes
constexpr double kWarningInterval = 10.0;
constexpr float kWarningSeconds = 3.0f;
constexpr float kWaitingBannerSeconds = 0.5f;
constexpr double kDamageInterval = 1.0;
constexpr float kUnderPlane = 5.0f;  // metres below the plane a rider without a seat starts

// The first live component in the scene registered under `typeName` (a type of a Part
// built later: absent until it exists).
Component* FindInScene(World& world, const char* typeName) {
    const ComponentType* type = ComponentTypes::Find(typeName);
    if (!type) return nullptr;
    auto found = world.FindComponentsOfType(*type);
    return found.empty() ? nullptr : found.front();
}

void SetShown(GameObject* object, bool shown) {
    if (object && object->activeSelf() != shown) object->SetActive(shown);
}

}  // namespace

// ============================================================================
// Lifecycle
// ============================================================================

void BattleRoyaleGamePlay::Awake() {
    NetworkGameplayManager::Awake();
    for (size_t i = 0; i < DeadAreas.size(); ++i) {
        ::DeadArea& area = DeadAreas[i];
        if (area.Radius < 0.0f) {
            Log::Error("Zone area " + std::to_string(i) + " has a negative Radius; it is read as 0");
            area.Radius = 0.0f;
        }
        if (i > 0 && area.EscapeTime <= 0.0f)
            Log::Warning("Zone area " + std::to_string(i) + " has an EscapeTime of 0 or less; its ring closes at once");
    }
    // The ring height comes from the safe-circle template's own y scale.
    if (!SafeArea.empty()) {
        if (auto json = world().Templates().Get(SafeArea.name)) {
            auto scale = json->find("scale");
            if (scale != json->end() && scale->is_array() && scale->size() == 3 && (*scale)[1].is_number())
                safeAreaYScale_ = (*scale)[1].get<float>();
        }
    }
}

void BattleRoyaleGamePlay::Start() {
    if (GameObject* centre = world().Find("CentreOfBattle")) {
        if (isServer()) CentreArea = centre->transform().position();
    } else {
        Log::Warning("There have no Centre of Battle object");
    }
    if (isServer()) {
        IsBattleEnded = false;
        IsBattleStart = false;
    }
    rulesStartTime_ = world().time();
    timeTmp = rulesStartTime_;
    NetworkGameplayManager::Start();
}

void BattleRoyaleGamePlay::OnDestroy() {
    if (GameObject* copy = safeArea.Get()) world().Destroy(copy);
    if (GameObject* copy = lastDeadArea.Get()) world().Destroy(copy);
}

void BattleRoyaleGamePlay::Update() {
    if (HudLink::Hud()) HudLink::SetAliveText(std::to_string(PlayersAlive.Get()) + Localization::Get("survive"));
    if (CountdownToPlaneSync.Get() > 0) countdownSeen_ = true;
    if (isServer()) {
        CountLiving();
        DecideWinner();
        FollowSpectators();
    }
    if (IsBattleStart) {
        // A client times the first area from when it hears of the launch, until the server
        // tells it the area's own start (TargetCurrentArea).
        if (!launchSeen_ && !isServer() && currentArea == 0) timeAreaTmp = world().time();
        launchSeen_ = true;
        MakeRingCopies();
        SetShown(safeArea.Get(), currentArea > 0);
        SetShown(lastDeadArea.Get(), currentArea > 0);
        if (isServer()) {
            const double now = world().time();
            if (!scheduleDone_ && currentArea >= 0 && currentArea < static_cast<int>(DeadAreas.size()))
                ScheduleStep(now);
            DamageTick(now);
            ServeJoiners(now);
        }
        DisplayRings();
    } else {
        WaitForPlane();
    }
    NetworkGameplayManager::Update();
}

// ============================================================================
// Living count and winner (server)
// ============================================================================

void BattleRoyaleGamePlay::CountLiving() {
    allPlayer.clear();
    lastLiving_.Reset();
    int count = 0;
    PlayersManager* registry = playersManager.Get();
    for (PlayerCharacter* character : Participants()) {
        GameObject& object = character->gameObject();
        allPlayer.emplace_back(&object);
        // Named opponents join the registry, so the scoreboard and the kill texts name them.
        if (registry && character->NetID.Get() == -1 && !character->UserName.Get().empty() &&
            listedOpponents_.insert(character->UserName.Get()).second)
            registry->AddOpponent(character->UserName.Get());
        if (!LivingParticipant(object)) continue;
        ++count;
        lastLiving_.Reset(&object);
    }
    livingCount_ = count;
    PlayersAlive = static_cast<std::uint32_t>(count);
    // Participants who arrive after the launch (opponents spawned later) raise the field, so
    // a rank never exceeds it.
    if (IsBattleStart && !IsBattleEnded && PlayersAliveMax.Get() < PlayersAlive.Get()) PlayersAliveMax = PlayersAlive.Get();
}

void BattleRoyaleGamePlay::DecideWinner() {
    if (!IsBattleStart || IsBattleEnded) return;
    // A battle needs two participants: one who started alone plays on until it dies, and
    // is never named a winner.
    const bool contested = PlayersAliveMax.Get() >= 2;
    if (livingCount_ > (contested ? 1 : 0)) return;
    if (GameObject* survivor = lastLiving_.Get(); survivor && contested) {
        DamageManager* dm = survivor->GetComponent<DamageManager>();
        if (dm && dm->NetID.Get() != -1) PlayerWin(dm->connectionToClient());
        const auto* character = survivor->GetComponent<PlayerCharacter>();
        winnerName_ = character && !character->UserName.Get().empty() ? character->UserName.Get() : survivor->name();
    }
    IsBattleEnded = true;
}

// ============================================================================
// Waiting for the plane
// ============================================================================

void BattleRoyaleGamePlay::WaitForPlane() {
    const std::uint32_t left = CountdownToPlaneSync.Get();
    HudLink::SetCountdownText(left > 0 ? std::to_string(left) + Localization::Get("S") : std::string());
    HudLink::ShowBanner(Localization::Get("GameStart"), kWaitingBannerSeconds);
    if (!isServer()) return;

    const double now = world().time();
    if (!countdownStarted_) {
        // Slow loaders are not left out: the countdown starts once every connected player has
        // a character, or when waiting for them has taken CharacterWaitTimeout.
        if (!PlayersHaveCharacters() && now < rulesStartTime_ + CharacterWaitTimeout) {
            CountdownToPlaneSync = 0u;  // no countdown shown yet
            return;
        }
        countdownStarted_ = true;
        timeTmp = now;
    }
    const double remaining = timeTmp + CountdownToPlane - now;
    // Whole seconds left, truncated; an exact whole number counts as the second just begun,
    // so a 10 s countdown reads 9 ... 1 and then nothing for its last second.
    CountdownToPlaneSync = remaining > 0.0 ? static_cast<std::uint32_t>(std::ceil(remaining) - 1.0) : 0u;
    if (now > timeTmp + CountdownToPlane) LaunchPlane(now);
}

bool BattleRoyaleGamePlay::PlayersHaveCharacters() const {
    NetworkManager* manager = NetworkManager::singleton();
    if (!manager || !manager->isServerActive()) return true;
    // A dedicated server's own connection is not a player and never gets a character.
    const bool dedicated = static_cast<bool>(Korvo::dedicatedManager());
    const std::vector<PlayerCharacter*> characters = Participants();
    for (ConnectionId connection : manager->Connections()) {
        if (dedicated && connection == kLocalConnectionId) continue;
        const bool found = std::any_of(characters.begin(), characters.end(), [&](PlayerCharacter* c) {
            return c->NetID.Get() == static_cast<int>(connection);
        });
        if (!found) return false;
    }
    return true;
}

void BattleRoyaleGamePlay::LaunchPlane(double now) {
    SpawnPlane(false, Vector3(0));
    isEscape = false;
    timeAreaTmp = now;
    IsBattleStart = true;
    if (GameManager* gm = Korvo::gameManager().Get()) gm->IsBattleStart = true;
    IsBattleEnded = false;
    getInThePlane();
    // Everyone alive at the launch, opponents included (those spawned for it as well).
    PlayersAliveMax = static_cast<std::uint32_t>(CountLivingParticipants());
}

// ============================================================================
// Zone schedule (server)
// ============================================================================

Vector3 BattleRoyaleGamePlay::CircleScale(float radius) const {
    return Vector3(2.0f * radius, 2.0f * safeAreaYScale_, 2.0f * radius);
}

Vector3 BattleRoyaleGamePlay::GetArea(Vector3 pos, float radius) {
    // Uniform in the unit disc: the square root spreads the distance evenly over the area.
    const float distance = std::sqrt(Random::Value());
    const float angle = Random::Range(0.0f, 2.0f * 3.14159265358979f);
    return pos + Vector3(distance * std::cos(angle) * radius, 0.0f, distance * std::sin(angle) * radius);
}

float BattleRoyaleGamePlay::GetTimeToNextArea() const {
    if (currentArea < 1 || currentArea >= static_cast<int>(DeadAreas.size())) return 0.0f;
    const double left = DeadAreas[static_cast<size_t>(currentArea)].Time - (world().time() - timeAreaTmp);
    return static_cast<float>(std::max(0.0, left));
}

float BattleRoyaleGamePlay::ZoneTimerSeconds() const {
    if (DeadAreas.empty()) return -1.0f;
    if (currentArea >= 1) return GetTimeToNextArea();
    const ::DeadArea& first = DeadAreas.front();
    const double firstShows = first.Time + std::max(0.0f, first.EscapeTime);
    if (!IsBattleStart.Get()) {
        // Whole seconds left, truncated; 0 while the players' characters are awaited, and
        // again in the countdown's last second (then the first circle's time is shown).
        const std::uint32_t left = CountdownToPlaneSync.Get();
        if (left == 0) return countdownSeen_ ? static_cast<float>(1 + firstShows) : -1.0f;
        return static_cast<float>(left + 1 + firstShows);
    }
    return static_cast<float>(std::max(0.0, firstShows - (world().time() - timeAreaTmp)));
}

void BattleRoyaleGamePlay::ScheduleStep(double now) {
    const int a = currentArea;
    const ::DeadArea& area = DeadAreas[static_cast<size_t>(a)];
    currentAreaDamage = area.Damage;
    Radius = area.Radius;

    if (now < timeAreaTmp + area.Time) {
        const double left = timeAreaTmp + area.Time - now;
        if (left < kWarningWindow && now >= broadcastTimpTmp + kWarningInterval) {
            const long long seconds = static_cast<long long>(std::ceil(left));
            Broadcast(Localization::Get("Smog and") + "" + std::to_string(seconds) + " " +
                          Localization::Get("Seconds later it starts to spread"),
                      kWarningSeconds);
            broadcastTimpTmp = now;
        }
        LerpValue = 0.0f;
        return;
    }

    if (!isEscape) {
        timeEscapeTmp = now;
        isEscape = true;
    }
    const bool atOnce = area.EscapeTime <= 0.0f;
    float lerp = 0.0f;
    if (a >= 1)
        lerp = atOnce ? 1.0f
                      : static_cast<float>(1.0 - (area.EscapeTime + timeEscapeTmp - now) / area.EscapeTime);
    LerpValue = std::clamp(lerp, 0.0f, 1.0f);
    if (!atOnce && !(now > area.EscapeTime + timeEscapeTmp)) return;

    // Closed: the circle just reached becomes the previous circle.
    if (lastDeadArea) {
        positionTmp = CentreArea.Get();
        scaleTmp = CircleScale(Radius.Get());
    }
    if (a + 1 >= static_cast<int>(DeadAreas.size())) {
        scheduleDone_ = true;  // the final circle stays, and keeps hurting whoever is outside it
        return;
    }
    const ::DeadArea& next = DeadAreas[static_cast<size_t>(a + 1)];
    isEscape = false;
    currentArea = a + 1;
    timeAreaTmp = now;
    CentreArea = GetArea(CentreArea.Get(), std::max(0.0f, Radius.Get() - next.Radius));
    // The new area's circle and progress go out with its centre, in the same state update,
    // so a client never draws the new centre with the old radius.
    Radius = next.Radius;
    currentAreaDamage = next.Damage;
    LerpValue = 0.0f;
    Send(&BattleRoyaleGamePlay::CmdStartNewArea, positionTmp, scaleTmp, currentArea);
    MarkReadyConnectionsServed();
    if (next.AirDrop) SpawnPlane(true, CentreArea.Get());
}

void BattleRoyaleGamePlay::DamageTick(double now) {
    // Once the battle is decided the zone hurts nobody: the winner must not die afterwards.
    if (IsBattleEnded || now < dmTimeTmp + kDamageInterval) return;
    GameObject* ring = lastDeadArea.Get();
    if (ring && ring->activeSelf()) {
        AttackScope attack(AttackScope::kZone, "");
        const Vector3 centre = ring->transform().position();
        const float limit = ring->transform().localScale().x * 0.5f;
        for (const Ref<GameObject>& ref : allPlayer) {
            GameObject* object = ref.Get();
            if (!object) continue;
            DamageManager* dm = object->GetComponent<DamageManager>();
            if (!dm) continue;
            // In the horizontal plane, as the ring is drawn: height never puts anyone outside.
            const Vector3 p = object->transform().position();
            const float distance = std::hypot(p.x - centre.x, p.z - centre.z);
            if (distance > limit) dm->ApplyDamage(currentAreaDamage, Math::Up, -1, 0);
        }
    }
    dmTimeTmp = now;
}

// ============================================================================
// Announcing areas
// ============================================================================

void BattleRoyaleGamePlay::CmdStartNewArea(Vector3 position, Vector3 scale, int index) {
    Send(&BattleRoyaleGamePlay::RpcStartNewArea, position, scale, index);
}

bool BattleRoyaleGamePlay::IsAreaIndex(int index, const char* what) const {
    if (index >= 0 && index < static_cast<int>(DeadAreas.size())) return true;
    Log::Error(std::string(what) + ": area " + std::to_string(index) + " is not in this level's schedule of " +
               std::to_string(DeadAreas.size()) + "; ignored");
    return false;
}

void BattleRoyaleGamePlay::RpcStartNewArea(Vector3 position, Vector3 scale, int index) {
    if (!IsAreaIndex(index, "RpcStartNewArea")) return;
    timeAreaTmp = world().time();
    positionTmp = position;
    scaleTmp = scale;
    currentArea = index;
    if (GameObject* ring = lastDeadArea.Get()) {
        ring->transform().SetPosition(position);
        ring->transform().SetLocalScale(scale);
    }
}

void BattleRoyaleGamePlay::MarkReadyConnectionsServed() {
    NetworkManager* manager = NetworkManager::singleton();
    if (!manager) return;
    for (ConnectionId connection : manager->Connections())
        if (manager->IsReady(connection)) areaServed_.insert(connection);
}

void BattleRoyaleGamePlay::ServeJoiners(double now) {
    // From the launch on: during the first (hidden) area a client learns when it began, so
    // its zone timer counts down to the first circle.
    NetworkManager* manager = NetworkManager::singleton();
    if (!manager) return;
    for (ConnectionId connection : manager->Connections()) {
        if (connection == kLocalConnectionId && isClient()) continue;  // a host's own client shares this object
        if (!manager->IsReady(connection) || areaServed_.count(connection)) continue;
        areaServed_.insert(connection);
        SendTo(connection, &BattleRoyaleGamePlay::TargetCurrentArea, CentreArea.Get(), Radius.Get(), positionTmp,
               scaleTmp, currentArea, static_cast<float>(now - timeAreaTmp));
    }
}

void BattleRoyaleGamePlay::TargetCurrentArea(Vector3 centre, float radius, Vector3 previousPosition,
                                             Vector3 previousScale, int index, float timeIntoArea) {
    if (!IsAreaIndex(index, "TargetCurrentArea")) return;
    timeAreaTmp = world().time() - std::max(0.0f, timeIntoArea);
    // The server's own start of the area stands: a launch heard of later does not restamp it.
    launchSeen_ = true;
    positionTmp = previousPosition;
    scaleTmp = previousScale;
    currentArea = index;
    if (index == 0) return;  // no rings to show yet
    // Show the rings now rather than at the next frame; later frames follow the synchronized
    // centre, radius and closing progress, which arrived with the same spawn.
    MakeRingCopies();
    SetShown(safeArea.Get(), true);
    SetShown(lastDeadArea.Get(), true);
    GameObject* safe = safeArea.Get();
    GameObject* ring = lastDeadArea.Get();
    const float t = std::clamp(LerpValue.Get(), 0.0f, 1.0f);
    if (safe) {
        safe->transform().SetPosition(centre);
        safe->transform().SetLocalScale(CircleScale(radius));
    }
    if (ring) {
        ring->transform().SetPosition(Math::Lerp(previousPosition, centre, t));
        ring->transform().SetLocalScale(Math::Lerp(previousScale, CircleScale(radius), t));
    }
}

void BattleRoyaleGamePlay::onLerp(float lerp) {
    // The field already holds the value; place the closing ring at once instead of at the
    // next frame.
    if (IsBattleStart && lerp >= 0.0f) DisplayRings();
}

// ============================================================================
// Ring display (every peer)
// ============================================================================

void BattleRoyaleGamePlay::MakeRingCopies() {
    if (ringCopiesMade_) return;
    ringCopiesMade_ = true;  // once: a broken template is reported once, not every frame
    if (!safeArea && !SafeArea.empty()) safeArea.Reset(world().Instantiate(SafeArea, Vector3(0), Math::Identity()));
    if (!lastDeadArea && !DeadArea.empty())
        lastDeadArea.Reset(world().Instantiate(DeadArea, Vector3(0), Math::Identity()));
}

void BattleRoyaleGamePlay::DisplayRings() {
    GameObject* safe = safeArea.Get();
    GameObject* ring = lastDeadArea.Get();
    if (!safe || !ring) return;
    const Vector3 safeScale = CircleScale(Radius.Get());
    safe->transform().SetPosition(CentreArea.Get());
    safe->transform().SetLocalScale(safeScale);
    const float t = std::clamp(LerpValue.Get(), 0.0f, 1.0f);
    ring->transform().SetPosition(Math::Lerp(positionTmp, CentreArea.Get(), t));
    ring->transform().SetLocalScale(Math::Lerp(scaleTmp, safeScale, t));
}

// ============================================================================
// Plane operations (server)
// ============================================================================

void BattleRoyaleGamePlay::SpawnPlane(bool drop, Vector3 passingTo) {
    if (!isServer() || AirplaneObject.empty()) return;
    AirplaneSpawner* spawner = world().FindObjectOfType<AirplaneSpawner>();
    NetworkManager* manager = NetworkManager::singleton();
    if (!spawner || !manager) return;
    const Vector3 at = spawner->SpawnPoint();
    // Facing the point above `passingTo` at the plane's own height; a plane spawned right
    // above it takes a random heading.
    Vector3 heading(passingTo.x - at.x, 0.0f, passingTo.z - at.z);
    if (Math::Magnitude(heading) < 0.01f) {
        const float angle = Random::Range(0.0f, 2.0f * 3.14159265358979f);
        heading = Vector3(std::sin(angle), 0.0f, std::cos(angle));
    }
    GameObject* plane = world().Instantiate(AirplaneObject, at, Math::LookRotation(Math::Normalized(heading), Math::Up));
    if (!plane) return;
    if (auto* airplane = plane->GetComponent<Airplane>()) {
        airplane->DropSupply = drop;
        airplane->SetDrop(passingTo);
    }
    if (!manager->Spawn(plane)) {
        world().Destroy(plane);
        return;
    }
    Log::Info("Spawn plane");
}

void BattleRoyaleGamePlay::getInThePlane() {
    if (!isServer()) return;
    Airplane* plane = nullptr;
    for (Airplane* candidate : world().FindObjectsOfType<Airplane>())
        if (!candidate->DropSupply) plane = candidate;
    SpawnAI();
    if (!plane) return;
    // Everybody in the battle boards: the players' characters and the opponents added for it.
    // A rider for whom no seat is left jumps from under the plane at once.
    for (PlayerCharacter* character : Participants()) {
        GameObject& object = character->gameObject();
        auto* driver = object.GetComponent<CharacterDriver>();
        if (!driver || !LivingParticipant(object)) continue;
        if (!driver->character) driver->character.Reset(character);
        const int seat = plane->FindOpenSeatID();
        if (seat >= 0) {
            plane->GetInTheVehicle(driver, seat);
        } else if (auto* sky = object.GetComponent<CharacterSkyDriving>()) {
            sky->JumpFrom(plane->transform().position() - Vector3(0, kUnderPlane, 0));
        }
    }
}

void BattleRoyaleGamePlay::SpawnAI() {
    if (!isServer()) return;
    Component* spawner = FindInScene(world(), "EnemySpawner");
    if (!spawner) return;
    GameManager* gm = Korvo::gameManager().Get();
    const int count = gm ? gm->BotNumber : 0;
    world().SendMessage(spawner->gameObject(), "SpawnOpponents", count);
}

void BattleRoyaleGamePlay::EquipItemAI() {
    if (!isServer() || alreadyEquip) return;
    for (const Ref<GameObject>& ai : AIs)
        if (GameObject* object = ai.Get()) world().SendMessage(*object, "ApplyStarterItem");
    alreadyEquip = true;
}

KORVO_COMPONENT(BattleRoyaleGamePlay, Base<NetworkGameplayManager>(),
                Field("CountdownToPlane", &BattleRoyaleGamePlay::CountdownToPlane),
                Field("AirplaneObject", &BattleRoyaleGamePlay::AirplaneObject),
                Field("DeadAreas", &BattleRoyaleGamePlay::DeadAreas), Field("SafeArea", &BattleRoyaleGamePlay::SafeArea),
                Field("DeadArea", &BattleRoyaleGamePlay::DeadArea),
                Field("CharacterWaitTimeout", &BattleRoyaleGamePlay::CharacterWaitTimeout))
KORVO_NETWORK(BattleRoyaleGamePlay,
              NetCommand(&BattleRoyaleGamePlay::CmdStartNewArea, "CmdStartNewArea", Accept::ServerOnly),
              NetBroadcast(&BattleRoyaleGamePlay::RpcStartNewArea, "RpcStartNewArea"),
              NetTarget(&BattleRoyaleGamePlay::TargetCurrentArea, "TargetCurrentArea"))
