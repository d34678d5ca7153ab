/*
 * Runs a supply crate from its fall to its unpacking. On the server, FixedUpdate brakes the fall
 * while the parachute is shown, a collision ends that phase, and Update publishes the pose and
 * looks for a nearby player. Finding one calls Spawn, which scatters networked items on the
 * ground. On other peers Update just eases the crate towards the published pose, and the parachute
 * follows its synchronized flag.
 */
#include "match/AirDrop.h"

#include <cmath>

#include "ai/AIManager.h"
#include "core/Korvo.h"
#include "items/ItemManager.h"
#include "platform/net/NetworkManager.h"
#include "platform/log/Log.h"
#include "platform/math/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {
constexpr float kFollow = 0.5f;           // share of the gap to the published pose closed per frame
constexpr float kGroundProbe = 1000.0f;   // metres
}  // namespace

// Seeds the published pose with the real one; otherwise it would start at the origin, and
// followers would be drawn there.
void AirDrop::Awake() {
    positionSync = transform().position();
    rotationSync = transform().rotation();
}

void AirDrop::Start() {
    rig.Reset(GetComponent<Rigidbody>());
    if (Rigidbody* body = rig.Get(); body && !isServer()) body->SetIsKinematic(true);
    // Applies the flag as it stands at start, which may already be false.
    OnParachuteShown(ParachuteShown.Get());
}

void AirDrop::OnParachuteShown(bool shown) {
    if (GameObject* parachute = Parachute.Get()) parachute->SetActive(shown);
}

void AirDrop::FixedUpdate() {
    if (!isServer()) return;
    Rigidbody* body = rig.Get();
    if (!body || !ParachuteShown.Get()) return;
    body->AddForce(Math::Up * FloatForce);
    // Held so that the step's gravity brings the fall to the cap, not past it.
    const float limit = MaxDescentSpeed - std::abs(Physics::gravity().y) * world().fixedDeltaTime();
    Vector3 v = body->velocity();
    // With gravity 9.81 and a 0.02 s step, limit is 5 - 0.196 = 4.804: a fall of 6 m/s is cut to
    // 4.804, and gravity then brings it to 5 at most. Sideways velocity is kept.
    if (v.y < -limit) {
        v.y = -limit;
        body->SetVelocity(v);
    }
}

void AirDrop::OnCollisionEnter(const Collision& collision) {
    if (!isServer() || !ParachuteShown.Get()) return;
    GameObject* other = collision.gameObject();
    const GameObject* dropper = Dropper.Get();
    // Comparing roots makes a hit on any child collider of the plane count as the plane. Without a
    // dropper, every contact ends the descent.
    if (other && dropper && &other->transform().root() == &dropper->transform()) return;
    ParachuteShown = false;
    // A server that is also a client leaves this to the handler attached to ParachuteShown.
    if (!isClient()) OnParachuteShown(false);
}

void AirDrop::Update() {
    if (!isServer()) {
        if (Rigidbody* body = rig.Get(); body && !body->isKinematic) body->SetIsKinematic(true);
        // Each frame halves the gap: 8 m becomes 4, then 2, then 1.
        transform().SetPosition(Math::Lerp(transform().position(), positionSync.Get(), kFollow));
        transform().SetRotation(Math::Slerp(transform().rotation(), rotationSync.Get(), kFollow));
        return;
    }
    // Published before the unpackaged check, so an opened crate that still moves is followed by
    // clients.
    positionSync = transform().position();
    rotationSync = transform().rotation();
    if (unpackaged) return;
    AIManager* ai = Korvo::aiManager().Get();
    TargetCollector* targets = ai ? ai->FindTargetTag(PlayerTag) : nullptr;
    if (!targets) return;
    for (const Ref<GameObject>& target : targets->Targets) {
        const GameObject* object = target.Get();
        // The bound is exclusive: at exactly DistanceUnpack the crate stays closed.
        if (!object || Math::Distance(object->transform().position(), transform().position()) >= DistanceUnpack)
            continue;
        Spawn();
        // Set even if no item came out, so a crate is opened by proximity once.
        unpackaged = true;
        break;
    }
}

Vector3 AirDrop::DetectGround(Vector3 p) const {
    RaycastHit hit;
    if (Physics::Raycast(p, -Math::Up, hit, kGroundProbe)) return hit.point + Offset;
    return p;
}

void AirDrop::Spawn() {
    if (!isServer()) return;
    NetworkManager* network = NetworkManager::singleton();
    const ItemManager* catalogue = Korvo::itemManager().Get();
    // The crate's own list wins; the catalogue serves when it is empty, and with neither the
    // pointer is null and nothing is created.
    const std::vector<TemplateRef>* list = !Item.empty() ? &Item : (catalogue ? &catalogue->ItemsList : nullptr);
    const Vector3 scale = transform().localScale();
    // The cast truncates: a scale of 5 gives 2, and as the integer range excludes its upper end, x
    // runs from -2 to 1.
    const int halfX = static_cast<int>(scale.x / 2.0f);
    const int halfZ = static_cast<int>(scale.z / 2.0f);
    for (int i = 0; i < ItemNum; ++i) {
        const int x = Random::Range(-halfX, halfX);
        const int z = Random::Range(-halfZ, halfZ);
        const Vector3 at = DetectGround(transform().position() + Vector3(static_cast<float>(x), 0, static_cast<float>(z)));
        if (!list || list->empty()) continue;
        const TemplateRef& entry = (*list)[static_cast<size_t>(Random::Range(0, static_cast<int>(list->size())))];
        // An empty entry uses up its turn, so fewer than ItemNum items may appear.
        if (entry.empty() || !network) continue;
        // The item comes out as its template makes it: its own tag and quantity.
        if (GameObject* item = world().Instantiate(entry, at, Math::Identity()); item && !network->Spawn(item))
            world().Destroy(item);
    }
}

// Dropper is not a registered field; the plane sets it on the crate before spawning it on the
// network.
KORVO_COMPONENT(AirDrop, Base<NetworkBehaviour>(), Field("Parachute", &AirDrop::Parachute), Field("Item", &AirDrop::Item),
                Field("ItemNum", &AirDrop::ItemNum), Field("Offset", &AirDrop::Offset),
                Field("PlayerTag", &AirDrop::PlayerTag), Field("DistanceUnpack", &AirDrop::DistanceUnpack),
                Field("FloatForce", &AirDrop::FloatForce), Field("MaxDescentSpeed", &AirDrop::MaxDescentSpeed))
KORVO_NETWORK(AirDrop)
