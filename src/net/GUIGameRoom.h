#pragma once
// One row of the match list: the match as the matchmaker listed it and its caption. The row
// shows the caption in RoomName when the template has that text; a row that is not on a
// canvas (a list without a screen) is offered as a button on the immediate GUI instead, so
// the list works headless too; pressing the row joins the match.

#include <string>

#include "net/GameNetwork.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class UiText;

class GUIGameRoom : public Component {
public:
    Ref<UiText> RoomName;
    Ref<UiText> Detail;  // when the row has it: the players and privacy, localized, and RoomName the name alone
    MatchDescription Match;

    // "NAME Players C/M", then " is Private" for a private match.
    static std::string Caption(const MatchDescription& match);
    void SetMatch(const MatchDescription& match);
    const std::string& Text() const { return caption_; }
    // Selects this row's match and joins it (through the password prompt when private).
    void JoinRoom();

protected:
    void OnGUI() override;

private:
    std::string caption_;
};
