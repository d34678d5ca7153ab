/*
 * Shows a single pop-up for the local player's kills. Kill fills the texts, stamps the time and
 * turns the frame on, and Update turns it off once Duration has passed. A further kill overwrites
 * the texts and moves the stamp, so pop-ups do not queue.
 */
#include "ui/KillFeedPopup.h"

#include "core/Localization.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/UiText.h"

void KillFeedPopup::Start() {
    if (GameObject* frame = Frame.Get()) frame->SetActive(false);
}

void KillFeedPopup::Kill(const std::string& victim, const std::string& killer, int killcount, const std::string& killtype) {
    if (UiText* count = KillCount.Get()) count->SetText(Localization::Get("kill") + std::to_string(killcount));
    if (UiText* detail = KillDetail.Get()) detail->SetText(killer + " " + killtype + " " + victim);
    timeTmp = world().time();
    if (GameObject* frame = Frame.Get()) frame->SetActive(true);
}

void KillFeedPopup::Update() {
    GameObject* frame = Frame.Get();
    // With Duration 3, kills at 10 and 12 keep the frame up until 15.
    if (frame && frame->activeSelf() && world().time() >= timeTmp + Duration) frame->SetActive(false);
}

KORVO_COMPONENT(KillFeedPopup, Field("Frame", &KillFeedPopup::Frame), Field("KillCount", &KillFeedPopup::KillCount),
                Field("KillDetail", &KillFeedPopup::KillDetail), Field("Duration", &KillFeedPopup::Duration))
