/*
 * Describes GuiSkin to the record macro, pairing each field's name with its member pointer.
 */
#include "platform/gui/GuiSkin.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(GuiSkin, Field("Name", &GuiSkin::Name), Field("FontSize", &GuiSkin::FontSize),
             Field("TextColor", &GuiSkin::TextColor), Field("BoxColor", &GuiSkin::BoxColor),
             Field("ButtonColor", &GuiSkin::ButtonColor))
