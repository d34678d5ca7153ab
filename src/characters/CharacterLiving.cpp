/*
 * Runs the food and water of a character down on timers, hurts it when either is empty, and
 * refills them from item effects. The entry points Eating, Drinking and Healing lead to the Cmd
 * methods, directly on the server and as a network command elsewhere. Start begins the three
 * timers on each machine, but their callbacks act only on the server.
 */
#include "characters/CharacterLiving.h"

#include <algorithm>

#include "characters/CharacterSystem.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// Adds in 32 bits so that the sum cannot wrap at 255 before it is cut to max: 95 plus an amount of
// 20 with a max of 100 gives 100.
std::uint32_t Raised(std::uint32_t value, std::uint8_t num, std::uint8_t max) {
    const std::uint32_t amount = std::min<std::uint32_t>(num, CharacterSystem::kMaxConsumableAmount);
    return std::min<std::uint32_t>(value + amount, max);
}

}  // namespace

void CharacterLiving::Start() {
    character.Reset(GetComponent<CharacterSystem>());
    InvokeRepeating([this] { stomachUpdate(); }, 1.0f, 1.0f);
    InvokeRepeating([this] { hungryUpdate(); }, 1.0f, 15.0f);
    InvokeRepeating([this] { thirstilyUpdate(); }, 1.0f, 10.0f);
}

void CharacterLiving::Update() {
    // Also brings the values down when a maximum is set below the starting 100.
    if (Hungry.Get() > HungryMax) Hungry = HungryMax;
    if (Water.Get() > WaterMax) Water = WaterMax;
}

bool CharacterLiving::CharacterAlive() const {
    const CharacterSystem* body = character.Get();
    return body && body->IsAlive && body->HP.Get() > 0;
}

void CharacterLiving::CmdEatUpdate(std::uint8_t num) {
    if (CharacterAlive()) Hungry = Raised(Hungry.Get(), num, HungryMax);
}

void CharacterLiving::CmdDrinkUpdate(std::uint8_t num) {
    if (CharacterAlive()) Water = Raised(Water.Get(), num, WaterMax);
}

void CharacterLiving::CmdHealthUpdate(std::uint8_t num) {
    if (CharacterSystem* body = character.Get(); body && CharacterAlive())
        body->Heal(std::min<int>(num, CharacterSystem::kMaxConsumableAmount));
}

// Entry points of item effects, which run on the server.
void CharacterLiving::Eating(std::uint8_t num) {
    if (isServer()) CmdEatUpdate(num);
    else Send(&CharacterLiving::CmdEatUpdate, num);
}
void CharacterLiving::Drinking(std::uint8_t num) {
    if (isServer()) CmdDrinkUpdate(num);
    else Send(&CharacterLiving::CmdDrinkUpdate, num);
}
void CharacterLiving::Healing(std::uint8_t num) {
    if (!character) return;
    if (isServer()) CmdHealthUpdate(num);
    else Send(&CharacterLiving::CmdHealthUpdate, num);
}

void CharacterLiving::Respawn() {
    Hungry = HungryMax;
    Water = WaterMax;
}

// With both values at 0 the character takes two separate hits a second, 2 and then 1.
void CharacterLiving::stomachUpdate() {
    if (!isServer() || !CharacterAlive()) return;
    CharacterSystem* body = character.Get();
    // Self-inflicted: a character that dies of hunger or thirst is credited to itself.
    if (Water.Get() == 0) body->ApplyDamage(2, Math::Up, body->NetID.Get(), 0);
    if (Hungry.Get() == 0) body->ApplyDamage(1, Math::Up, body->NetID.Get(), 0);
}

void CharacterLiving::hungryUpdate() {
    // The test for zero matters because the value is unsigned: 0 - 1 would wrap to a huge number,
    // which Update would then cut to a full stomach. From 100 it takes about 25 minutes to empty.
    if (isServer() && Hungry.Get() > 0) Hungry = Hungry.Get() - 1;
}

void CharacterLiving::thirstilyUpdate() {
    // From 100 this reaches 0 in about 16.5 minutes.
    if (isServer() && Water.Get() > 0) Water = Water.Get() - 1;
}

KORVO_COMPONENT(CharacterLiving, Base<NetworkBehaviour>(), Field("HungryMax", &CharacterLiving::HungryMax),
                Field("WaterMax", &CharacterLiving::WaterMax), Message("Eating", &CharacterLiving::Eating),
                Message("Drinking", &CharacterLiving::Drinking), Message("Healing", &CharacterLiving::Healing),
                Message("Respawn", &CharacterLiving::Respawn))
// Amounts come from the item effects that run on the server; a client uses an item instead
// (CharacterInventory::CmdUseItem).
KORVO_NETWORK(CharacterLiving, NetCommand(&CharacterLiving::CmdEatUpdate, "CmdEatUpdate", Accept::ServerOnly),
              NetCommand(&CharacterLiving::CmdDrinkUpdate, "CmdDrinkUpdate", Accept::ServerOnly),
              NetCommand(&CharacterLiving::CmdHealthUpdate, "CmdHealthUpdate", Accept::ServerOnly))
