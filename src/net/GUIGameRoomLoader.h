#pragma once
// The match list: Refresh asks the matchmaker for the listed matches, then waits until a
// list with at least one match has come back or TimeOut seconds have passed, and draws one
// row (GameRoomPrefab, a GUIGameRoom) per match under Canvas, each a template's height below
// the last, with whatever list arrived (none drawn when no list came back).

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

class RectTransform;
class UiText;

class GUIGameRoomLoader : public Component {
public:
    TemplateRef GameRoomPrefab;
    Ref<RectTransform> Canvas;
    Ref<UiText> StatusText;  // "searching" while a refresh waits, "no matches" after an empty one
    float TimeOut = 10.0f;
    bool IsRefreshing = true;
    float timeTemp = 0.0f;

    void Refresh();
    void ClearCanvas();
    void DrawGameLobby();
    // Rows drawn by the last DrawGameLobby.
    int Rows() const { return rows_; }

protected:
    void Update() override;

private:
    void ShowStatus();
    bool loading_ = false;  // the LoadGameRoom wait is running
    int rows_ = 0;
};
