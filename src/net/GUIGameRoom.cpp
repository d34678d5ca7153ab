#include "net/GUIGameRoom.h"

#include "core/Localization.h"
#include "platform/ui/RectTransform.h"

#include "platform/gui/Gui.h"
#include "platform/scene/ComponentType.h"
#include "platform/ui/UiText.h"

std::string GUIGameRoom::Caption(const MatchDescription& match) {
    return match.name + " Players " + std::to_string(match.currentSize) + "/" + std::to_string(match.maxSize) +
           (match.isPrivate ? " is Private" : "");
}

void GUIGameRoom::SetMatch(const MatchDescription& match) {
    Match = match;
    caption_ = Caption(match);
    UiText* detail = Detail.Get();
    if (UiText* text = RoomName.Get()) text->SetText(detail ? match.name : caption_);
    if (detail)
        detail->SetText(Localization::Get("MatchListPlayers") + " " + std::to_string(match.currentSize) + "/" +
                        std::to_string(match.maxSize) + (match.isPrivate ? "  \u00b7  " + Localization::Get("MatchListPrivate") : ""));
}

void GUIGameRoom::JoinRoom() {
    GameNetwork* network = GameNetwork::Instance();
    if (!network) return;
    network->MatchSelect(Match);
    network->JoinGame();
}

void GUIGameRoom::OnGUI() {
    const auto* rect = GetComponent<RectTransform>();
    if (rect && rect->canvas()) return;  // the canvas draws the row and takes its clicks
    if (!caption_.empty() && Gui::Button(caption_)) JoinRoom();
}

KORVO_COMPONENT(GUIGameRoom, Field("RoomName", &GUIGameRoom::RoomName), Field("Detail", &GUIGameRoom::Detail),
 Message("JoinRoom", &GUIGameRoom::JoinRoom))
