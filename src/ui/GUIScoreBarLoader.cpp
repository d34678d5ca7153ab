/*
 * Builds the scoreboard from the player registry and keeps it current. DrawScoreboard clears the
 * list, walks the teams in order and scans the whole player list for the members of each, adding
 * up the row heights in y. It ends by copying the teams and players it drew. Update compares the
 * registry with those copies and redraws on a difference, so a frame without changes creates no
 * objects.
 */
#include "ui/GUIScoreBarLoader.h"

#include "core/Korvo.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayersManager.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "ui/GUIScoreBar.h"
#include "ui/GUITeamBar.h"

namespace {

// A row from a template under `parent`, its top at -y; returns the row's height.
float PlaceRow(GameObject* row, float y) {
    RectTransform* rect = row ? row->GetComponent<RectTransform>() : nullptr;
    // A missing row or rectangle counts as height 0, so the next row takes its place and leaves no
    // gap.
    if (!rect) return 0.0f;
    rect->anchoredPosition = Vector2(rect->anchoredPosition.x, -y);
    return rect->rectSize().y;
}

}  // namespace

void GUIScoreBarLoader::ClearCanvas() {
    if (RectTransform* list = Canvas.Get())
        for (Transform* child : list->transform().children()) world().Destroy(&child->gameObject());
}

void GUIScoreBarLoader::DrawScoreboard() {
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    PlayersManager* registry = rules ? rules->playersManager.Get() : nullptr;
    RectTransform* list = Canvas.Get();
    // An early return leaves the drawn copies as they were, so Update tries again while the
    // registry differs from them.
    if (!registry || !list || GUIScorePrefab.empty()) return;
    ClearCanvas();
    float y = 0.0f;
    for (const std::string& team : registry->TeamsList) {
        if (!team.empty() && !GUITeamPrefab.empty()) {
            GameObject* header = world().Instantiate(GUITeamPrefab, Vector3(0), Quaternion(1, 0, 0, 0), &list->transform());
            if (auto* bar = header ? header->GetComponent<GUITeamBar>() : nullptr)
                if (UiText* label = bar->TeamName.Get()) label->SetText(team);
            // Here y is the top of the next row: a header 30 high puts the first player at -30
            // and, with rows 20 high, the second at -50.
            y += PlaceRow(header, y);
        }
        for (const PlayerData& player : registry->PlayerList) {
            // An unset team compares as an empty name, so such a player is drawn only if TeamsList
            // has an empty entry.
            if (player.Team.value_or("") != team) continue;
            GameObject* row = world().Instantiate(GUIScorePrefab, Vector3(0), Quaternion(1, 0, 0, 0), &list->transform());
            // The row holds its own copy of the entry, which is why a changed score needs a redraw
            // to show.
            if (auto* bar = row ? row->GetComponent<GUIScoreBar>() : nullptr) bar->Player = player;
            y += PlaceRow(row, y);
        }
    }
    list->SetHeight(y);
    drawnTeams_ = registry->TeamsList;
    drawnPlayers_ = registry->PlayerList;
}

void GUIScoreBarLoader::Update() {
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    const PlayersManager* registry = rules ? rules->playersManager.Get() : nullptr;
    if (registry && (registry->TeamsList != drawnTeams_ || registry->PlayerList != drawnPlayers_)) DrawScoreboard();
}

KORVO_COMPONENT(GUIScoreBarLoader, Field("Canvas", &GUIScoreBarLoader::Canvas),
                Field("GUIScorePrefab", &GUIScoreBarLoader::GUIScorePrefab),
                Field("GUITeamPrefab", &GUIScoreBarLoader::GUITeamPrefab), Message("DrawScoreboard", &GUIScoreBarLoader::DrawScoreboard))
