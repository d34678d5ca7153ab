/*
 * Decides after the frame's updates which of three aim marks are visible, from the state of the
 * local player's controller, character and held weapon. Hit() only records the time; LateUpdate
 * turns that time into a visible mark, so repeated hits simply restart the period.
 */
#include "ui/Crosshair.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "control/PlayingCharacter.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// Calls SetActive only when the state changes, since LateUpdate asks for it every frame; an unset
// reference is skipped.
void Show(const Ref<GameObject>& object, bool shown) {
    if (GameObject* o = object.Get(); o && o->activeSelf() != shown) o->SetActive(shown);
}

}  // namespace

void Crosshair::Hit() { timeTemp = world().time(); }

void Crosshair::HideAll() {
    Show(CrosshairImg, false);
    Show(CrosshairZoomImg, false);
    Show(CrosshairHit, false);
}

void Crosshair::LateUpdate() {
    FPSController* controller = PlayingCharacter::Controller(world());
    CharacterSystem* character = controller ? controller->character.Get() : nullptr;
    if (!character || !character->IsAlive || character->HP.Get() == 0) {
        HideAll();
        return;
    }
    auto* inventory = dynamic_cast<CharacterInventory*>(character->inventory.Get());
    auto* weapon = inventory ? dynamic_cast<FPSWeaponEquipment*>(inventory->FPSEquipment.Get()) : nullptr;
    // Without a firearm in hand this is false, so bare hands and other items get the normal
    // crosshair.
    const bool scoped = weapon && weapon->HideWhenZoom && controller->zooming;
    Show(CrosshairZoomImg, scoped);
    Show(CrosshairImg, !scoped);
    // A hit at 10.0 s with a HitDuration of 0.2 shows the mark until 10.2 s. The initial timeTemp
    // of -1e9 keeps it hidden before the first hit.
    Show(CrosshairHit, world().time() < timeTemp + HitDuration);
}

KORVO_COMPONENT(Crosshair, Field("CrosshairImg", &Crosshair::CrosshairImg),
                Field("CrosshairZoomImg", &Crosshair::CrosshairZoomImg), Field("CrosshairHit", &Crosshair::CrosshairHit),
                Field("HitDuration", &Crosshair::HitDuration), Message("Hit", &Crosshair::Hit),
                Message("HitConfirm", &Crosshair::Hit))
