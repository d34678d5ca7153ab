/*
 * Converts world positions into offsets on the map picture and uses them each frame to place the
 * match areas and the player. Update first handles what depends on the match rules, then finds the
 * player, and last moves either the picture or the marker. WorldPositionToMap and `resize` both
 * divide by WorldRealSize, so positions and circle sizes stay in the same scale. OnEnable
 * refreshes that size from the current level, while Zoom changes MapScale.
 */
#include "ui/Minimap.h"

#include <cmath>

#include "control/PlayingCharacter.h"
#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "core/LevelPreset.h"
#include "match/BattleRoyaleGamePlay.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "ui/TimerText.h"

// On a map 200 units wide covering 1000 metres, a point at x = 250 lands 250 * 200 / 1000 = 50
// units right of the origin. The tests are written as negated comparisons so that a size that is
// not a number is turned away too.
Vector2 Minimap::WorldPositionToMap(const Vector2& minimap, const Vector3& realposition) const {
    if (!(WorldRealSize.x > 0.0f) || !(WorldRealSize.y > 0.0f)) return Vector2(0, 0);
    return Vector2(realposition.x * minimap.x / WorldRealSize.x, realposition.z * minimap.y / WorldRealSize.y);
}

void Minimap::ReadWorldSize() {
    const LevelManager* levels = Korvo::levelManager().Get();
    const LevelPreset* level = levels ? levels->GetCurrentLevel() : nullptr;
    // An infinite size would pass the test for being positive and then squeeze every position to
    // 0, hence the separate check.
    if (level && level->MinimapSize > 0.0f && std::isfinite(level->MinimapSize))
        WorldRealSize = Vector2(level->MinimapSize, level->MinimapSize);
}

void Minimap::Zoom(float zoom) {
    RectTransform* map = MiniMap.Get();
    if (!map) return;
    MapScale += zoom;
    // Also true when MapScale is not a number, so a bad zoom step ends at 1 instead of sticking.
    if (!(MapScale >= 1.0f)) {
        MapScale = 1.0f;
        map->anchoredPosition = Vector2(0, 0);
    }
    map->transform().SetLocalScale(Vector3(MapScale, MapScale, 1));
}

void Minimap::PlaceArea(RectTransform* image, GameObject* area, const Vector2& map) {
    if (!image) return;
    if (area) {
        const Vector3 scale = area->transform().localScale();
        image->anchoredPosition = WorldPositionToMap(map, area->transform().position());
        // The area's local scale is taken as its size in metres: 300 on a 200-unit map of 1000
        // metres gives a circle 60 units wide.
        image->SetSize(Vector2(resize(map.x, WorldRealSize.x) * scale.x, resize(map.y, WorldRealSize.y) * scale.z));
    }
    // Reached without an area too, so the circle of an area that is gone gets hidden.
    image->gameObject().SetActive(area && area->activeInHierarchy());
}

void Minimap::Update() {
    NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get();
    if (!rules) return;
    const Vector2 map = MiniMap ? MiniMap->rectSize() : Vector2(0, 0);
    if (auto* royale = dynamic_cast<BattleRoyaleGamePlay*>(rules)) {
        if (UiText* text = TimeText.Get()) text->SetText(TimerText::ZoneTimer(royale->ZoneTimerSeconds()));
        PlaceArea(SafeArea.Get(), royale->safeArea.Get(), map);
        PlaceArea(DeadArea.Get(), royale->lastDeadArea.Get(), map);
    } else {
        // Done on each frame, so circles and countdown left from a battle royale disappear once
        // other rules are in force.
        if (SafeArea) SafeArea->gameObject().SetActive(false);
        if (DeadArea) DeadArea->gameObject().SetActive(false);
        if (TimeText) TimeText->SetText("");
    }
    // The search runs just while Player is empty; a reference set in data or found earlier is
    // kept.
    if (!Player) {
        if (CharacterSystem* character = PlayingCharacter::Find(world())) Player.Reset(&character->gameObject());
    }
    RectTransform* picture = MiniMap.Get();
    RectTransform* marker = PlayerIndicator.Get();
    GameObject* player = Player.Get();
    if (!picture || !marker || !player) return;
    const Vector3 at = player->transform().position();
    if (FixedPlayer) {
        // Negating the map size flips both axes, so the picture moves against the player. The
        // offset has to grow with the zoom: a player 50 units right of the origin shifts the
        // picture by -50 at scale 1 and by -100 at scale 2.
        picture->anchoredPosition = WorldPositionToMap(-map, at) * MapScale;
        marker->anchoredPosition = Vector2(0, 0);
    } else {
        // The marker lies on the picture (a child of it), so it follows the picture's zoom.
        marker->anchoredPosition = WorldPositionToMap(map, at);
    }
    const float yaw = Math::EulerAngles(player->transform().rotation()).y;
    Vector3 turn = Math::EulerAngles(marker->transform().localRotation());
    // Replaces just the turn about the z axis; the marker's own x and y angles are kept.
    marker->transform().SetLocalRotation(Math::Euler(turn.x, turn.y, -yaw));
    if (RectTransform* heading = Heading.Get()) {
        const float radians = yaw * 3.14159265f / 180.0f;
        // Sine goes to x and cosine to y because the heading counts from straight up: with the
        // default distance, yaw 0 gives (0, 12) and yaw 90 about (12, 0).
        heading->anchoredPosition = Vector2(std::sin(radians), std::cos(radians)) * HeadingDistance;
    }
}

KORVO_COMPONENT(Minimap, Field("FixedPlayer", &Minimap::FixedPlayer), Field("WorldRealSize", &Minimap::WorldRealSize),
                Field("MiniMap", &Minimap::MiniMap), Field("Player", &Minimap::Player), Field("SafeArea", &Minimap::SafeArea),
                Field("DeadArea", &Minimap::DeadArea), Field("PlayerIndicator", &Minimap::PlayerIndicator),
                Field("Heading", &Minimap::Heading), Field("HeadingDistance", &Minimap::HeadingDistance),
                Field("TimeText", &Minimap::TimeText), Field("MapScale", &Minimap::MapScale),
                Message("Zoom", &Minimap::Zoom))
