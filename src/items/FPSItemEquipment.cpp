#include "items/FPSItemEquipment.h"

#include "platform/render/MeshRenderer.h"
#include "platform/scene/ComponentType.h"

void FPSItemEquipment::Hide(bool visible) {
    for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>(true)) r->SetEnabled(visible);
}

KORVO_COMPONENT(FPSItemEquipment, Base<Component>(), Field("ItemID", &FPSItemEquipment::ItemID),
                Field("IsVisible", &FPSItemEquipment::IsVisible))
