/*
 * Finds the character this device plays by asking the player manager first and searching the scene
 * only when nobody answers. The search result is cached per world and checked again on each use,
 * so front ends can call Find or Controller every frame.
 */
#include "control/PlayingCharacter.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "control/PlayerControlRequests.h"
#include "core/Korvo.h"
#include "platform/scene/World.h"

namespace {

// The fallback's last answer, checked again at every use: a scene-wide search only when
// the character is gone or no longer this machine's.
struct LocalCharacterCache {
    Ref<FPSController> controller;
};

// Death, deactivation or loss of local control each make a cached controller invalid, not just its
// destruction.
bool IsLocalLive(const FPSController* controller) {
    if (!controller || controller->IsBeingDestroyed() || !controller->gameObject().activeInHierarchy()) return false;
    const CharacterSystem* c = controller->character.Get();
    return c && c->IsLocalControl() && c->IsAlive;
}

FPSController* LocalController(World& world) {
    LocalCharacterCache& cache = world.Statics<LocalCharacterCache>();
    if (IsLocalLive(cache.controller.Get())) return cache.controller.Get();
    // Cleared before the search, so a failed one leaves no old entry behind; the next call then
    // searches again.
    cache.controller.Reset();
    for (FPSController* controller : world.FindObjectsOfType<FPSController>())
        if (IsLocalLive(controller)) {
            cache.controller.Reset(controller);
            return controller;
        }
    return nullptr;
}

}  // namespace

CharacterSystem* PlayingCharacter::Find(World& world) {
    if (GameObject* manager = Korvo::playerManager().Object()) {
        PlayingCharacterQuery query;
        // The return value separates a manager that names no character from having no answer at
        // all; only the latter reaches the fallback.
        if (world.SendMessage(*manager, "GetPlayingCharacter", query))
            return query.Character ? query.Character->GetComponent<CharacterSystem>() : nullptr;
    }
    FPSController* controller = LocalController(world);
    return controller ? controller->character.Get() : nullptr;
}

FPSController* PlayingCharacter::Controller(World& world) {
    CharacterSystem* character = Find(world);
    return character ? character->GetComponent<FPSController>() : nullptr;
}
