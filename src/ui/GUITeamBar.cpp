/*
 * Registers the team header component, with its name label as a field.
 */
#include "ui/GUITeamBar.h"

#include "platform/scene/ComponentType.h"
#include "platform/ui/UiText.h"

KORVO_COMPONENT(GUITeamBar, Field("TeamName", &GUITeamBar::TeamName))
