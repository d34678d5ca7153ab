/*
 * Registers the tint and the pointer flag as data fields for derived elements.
 */
#include "platform/ui/UiGraphic.h"

#include "platform/scene/World.h"

KORVO_COMPONENT(UiGraphic, Base<UiBehaviour>(), Field("color", &UiGraphic::color),
                Field("raycastTarget", &UiGraphic::raycastTarget))
UiGraphic::~UiGraphic() = default;
