/*
 * Registers the kill badge component, with its text label as a field.
 */
#include "ui/GUIKillBadge.h"

#include "platform/scene/ComponentType.h"
#include "platform/ui/UiText.h"

KORVO_COMPONENT(GUIKillBadge, Field("KillText", &GUIKillBadge::KillText))
