// GetComponent's casts are remembered per registered type: the remembered answer must stay
// what dynamic_cast gives, pointer offsets of further bases included, for every object of
// the type, and components of unregistered types must still be found.

#include <gtest/gtest.h>

#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

class Shootable {
public:
    virtual ~Shootable() = default;
    virtual int Armour() const = 0;
};

// A second polymorphic base after Component: a Shootable* sits at an offset from the Component*.
class Crate : public Component, public Shootable {
public:
    int armour = 3;
    int Armour() const override { return armour; }
};

class Barrel : public Component {};

class UnregisteredCrate : public Crate {};

}  // namespace

KORVO_COMPONENT(Crate)
KORVO_COMPONENT(Barrel)

namespace {

TEST(ComponentCast, RememberedCastsGiveWhatDynamicCastGivesForEveryObjectOfAType) {
    World world;
    WorldScope scope(world);
    for (int i = 0; i < 3; ++i) {
        GameObject* o = world.CreateObject("crate");
        o->AddComponent<Barrel>();
        auto* crate = o->AddComponent<Crate>();
        crate->armour = 10 + i;
        Component* base = crate;
        ASSERT_NE(static_cast<void*>(dynamic_cast<Shootable*>(base)), static_cast<void*>(base));
        EXPECT_EQ(o->GetComponent<Shootable>(), dynamic_cast<Shootable*>(base)) << "object " << i;
        EXPECT_EQ(o->GetComponent<Shootable>()->Armour(), 10 + i);
        EXPECT_EQ(o->GetComponent<Crate>(), crate);
        EXPECT_EQ(o->GetComponents<Shootable>().size(), 1u);
    }
    GameObject* barrelOnly = world.CreateObject("barrel");
    barrelOnly->AddComponent<Barrel>();
    EXPECT_EQ(barrelOnly->GetComponent<Shootable>(), nullptr);
    EXPECT_EQ(barrelOnly->GetComponent<Shootable>(), nullptr);

    GameObject* other = world.CreateObject("unregistered");
    auto* unregistered = other->AddComponent<UnregisteredCrate>();
    EXPECT_EQ(other->GetComponent<Crate>(), unregistered);
    EXPECT_EQ(other->GetComponent<Shootable>(), static_cast<Shootable*>(unregistered));
}

}  // namespace
