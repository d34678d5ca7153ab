/*
 * Adds a chance drop to a damageable object: on death the server rolls against DropRate, picks a
 * random template and spawns it over the network on the ground below.
 */
#include "match/TreasureBox.h"

#include <vector>

#include "platform/net/NetworkManager.h"
#include "platform/math/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void TreasureBox::OnThisThingDead() {
    // The drop comes before the base class handles the death, since it needs this object's
    // position.
    Spawn();
    DamageManager::OnThisThingDead();
}

Vector3 TreasureBox::DetectGround(Vector3 p) const {
    // The box is still there when it drops: the ground is the first thing below that is not it.
    std::vector<RaycastHit> hits;
    // The ray starts one unit above the box and passes through it, so hits on the box's own
    // hierarchy are skipped.
    Physics::RaycastAll(p, -Math::Up, hits, 1000.0f);
    for (const RaycastHit& hit : hits)
        if (hit.collider && &hit.collider->transform().root() != &const_cast<TreasureBox*>(this)->transform().root())
            return hit.point + Offset;
    // With nothing below within 1000 units the start point is returned, without Offset.
    return p;
}

void TreasureBox::Spawn() {
    if (!isServer()) return;
    const int r = Random::Range(0, 100);
    // With DropRate 0.5 the threshold is 49.5, so rolls 0 to 49 drop nothing and 50 to 99 go on.
    if (static_cast<float>(r) < (1.0f - DropRate) * 99.0f) return;
    if (Item.empty()) return;
    const TemplateRef& entry = Item[static_cast<size_t>(Random::Range(0, static_cast<int>(Item.size())))];
    NetworkManager* network = NetworkManager::singleton();
    if (!network || entry.empty()) return;
    // A plain copy of the item's template.
    if (GameObject* item = world().Instantiate(entry, DetectGround(transform().position() + Math::Up), Math::Identity());
        item && !network->Spawn(item))
        world().Destroy(item);
}

KORVO_COMPONENT(TreasureBox, Base<DamageManager>(), Field("DropRate", &TreasureBox::DropRate),
                Field("Item", &TreasureBox::Item), Field("Offset", &TreasureBox::Offset))
KORVO_NETWORK(TreasureBox)
