/*
 * Registers the fields of a zone step by name, so that templates can set them.
 */
#include "match/DeadArea.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(DeadArea, Field("Time", &DeadArea::Time), Field("EscapeTime", &DeadArea::EscapeTime),
             Field("Radius", &DeadArea::Radius), Field("Damage", &DeadArea::Damage),
             Field("AirDrop", &DeadArea::AirDrop))
