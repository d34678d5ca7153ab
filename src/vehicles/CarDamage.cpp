#include "vehicles/CarDamage.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "characters/AttackScope.h"
#include "characters/CharacterSystem.h"
#include "characters/DamagePackage.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "vehicles/Car.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Seat.h"

void CarDamage::Start() {
    if (!Root) Root.Reset(transform().root().gameObject().GetComponent<Car>());
}

void CarDamage::OnTriggerEnter(Collider& other) {
    Car* car = Root.Get();
    Rigidbody* body = car ? car->GetComponent<Rigidbody>() : nullptr;
    if (!body) return;
    GameObject& target = other.transform().root().gameObject();
    // The car's own colliders and its riders (below its seats) share its root.
    if (&target == &car->transform().root().gameObject()) return;
    const Vector3 velocity = body->velocity();
    const float speed = Math::Magnitude(velocity);
    if (car->Audiosource && ClashSound && speed > VelocityThreshold) car->Audiosource->PlayOneShot(ClashSound);

    DamagePackage pack;
    pack.Position = transform().position();
    pack.Direction = velocity * 2.0f;
    pack.Normal = Math::Normalized(velocity);
    // Wide arithmetic, then saturated: a hard crash is the most damage, never a wrapped small one.
    const float damage = static_cast<float>(ClashDamage) * speed;
    pack.Damage = static_cast<std::uint8_t>(std::clamp(std::isfinite(damage) ? damage : 0.0f, 0.0f, 255.0f));
    pack.ID = -1;
    pack.Team = 0;
    // The hit is the driver's, whichever seat that is; a passenger alone drives nothing.
    const CharacterSystem* driver = nullptr;
    for (const Ref<Seat>& ref : car->Seats)
        if (const Seat* seat = ref.Get(); seat && seat->IsDriver && seat->passenger)
            if ((driver = seat->passenger->character.Get())) break;
    std::optional<AttackScope> attack;
    if (driver) {
        pack.ID = driver->NetID.Get();
        pack.Team = driver->Team.Get();
        attack.emplace(driver->UserName.Get(), "Car");  // so a kill names its killer
    }
    pack.DamageType = 0;
    world().SendMessage(target, "DirectDamage", pack);
}

KORVO_COMPONENT(CarDamage, Field("ClashSound", &CarDamage::ClashSound), Field("ClashDamage", &CarDamage::ClashDamage),
                Field("Root", &CarDamage::Root), Field("VelocityThreshold", &CarDamage::VelocityThreshold))
