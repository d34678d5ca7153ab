/*
 * Switches on the objects in its list once, skipping references whose object is gone.
 */
#include "core/SetTrue.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"

void SetTrue::Start() {
    for (auto& ref : go)
        if (GameObject* o = ref.Get()) o->SetActive(true);
}

KORVO_COMPONENT(SetTrue, Field("go", &SetTrue::go))
