/*
 * Passes the pop-up's two buttons on to a manager: one among its parents first, else one found in
 * the world.
 */
#include "ui/PopUpInfo.h"

#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiText.h"
#include "ui/Popup.h"

void PopUpInfo::Start() {
    if (!popup) popup.Reset(GetComponentInParent<Popup>());
    if (!popup) popup.Reset(world().FindObjectOfType<Popup>());
}

void PopUpInfo::SetContent(const std::string& text) {
    if (UiText* label = ContentText.Get()) label->SetText(text);
}

void PopUpInfo::Ok() {
    if (!popup) Start();
    // Hidden before the action runs, so an action that asks the next question can show the pop-up
    // again and leave it open.
    gameObject().SetActive(false);
    if (Popup* manager = popup.Get()) manager->Option1();
}

void PopUpInfo::Close() {
    if (!popup) Start();
    gameObject().SetActive(false);
    if (Popup* manager = popup.Get()) manager->Option2();
}

KORVO_COMPONENT(PopUpInfo, Field("ContentText", &PopUpInfo::ContentText), Message("Ok", &PopUpInfo::Ok),
                Message("Close", &PopUpInfo::Close))
