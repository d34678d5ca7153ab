#pragma once
// The scoreboard page: a snapshot of the player registry taken each time the page is shown,
// grouped by team in the registry's team order (a header per named team, then its players;
// the players without a team under no header), drawn again while shown whenever the
// registry changes (a kill, a player joining), so a board opened before the match began
// fills itself. Players of a team the registry does not list are left out. Without the
// match rules, their registry, the list or the row template it draws nothing and keeps the
// rows it had.

#include <string>
#include <vector>

#include "net/PlayerData.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Object.h"

class RectTransform;

class GUIScoreBarLoader : public Component {
public:
    Ref<RectTransform> Canvas;
    TemplateRef GUIScorePrefab;
    TemplateRef GUITeamPrefab;

    void DrawScoreboard();
    void ClearCanvas();

protected:
    void OnEnable() override { DrawScoreboard(); }
    void Update() override;

private:
    std::vector<std::string> drawnTeams_;
    std::vector<PlayerData> drawnPlayers_;
};
