/*
 * Passes the stored forward input to Climb for an object in the trigger that has an FPSController,
 * ignoring others.
 */
#include "control/Ladder.h"

#include "control/FPSController.h"
#include "platform/physics/Collider.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

void Ladder::OnTriggerStay(Collider& other) {
    if (FPSController* controller = other.gameObject().GetComponent<FPSController>())
        controller->Climb(controller->inputDirection.z);
}

KORVO_COMPONENT(Ladder)
