#pragma once
// The minimap and the full map. The map picture `MiniMap` covers WorldRealSize metres
// (the current level's MinimapSize, picked up each time the map is shown); the world
// origin lies at the markers' anchor point on the picture, x to the right and z upwards.
// Every frame it places the circles of a battle-royale match (safe and closing area, drawn
// to map scale), the countdown to the next circle, and the player marker: with FixedPlayer
// the picture scrolls under a marker held at the centre (the marker is then a sibling of
// the picture), otherwise the marker, a child of the picture, moves over it. The marker's turn (about the axis out of the screen) is minus the player's
// heading; `Heading`, when set, is a child dot placed ahead of the marker in the facing
// direction, so the way the player looks reads without rotated pictures.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class RectTransform;
class UiText;

class Minimap : public Component {
public:
    bool FixedPlayer = false;
    Vector2 WorldRealSize{1000, 1000};
    Ref<RectTransform> MiniMap;
    Ref<GameObject> Player;
    Ref<RectTransform> SafeArea;
    Ref<RectTransform> DeadArea;
    Ref<RectTransform> PlayerIndicator;
    Ref<RectTransform> Heading;
    float HeadingDistance = 12.0f;
    Ref<UiText> TimeText;
    float MapScale = 1.0f;

    // Interface units on a map of size `minimap` for a world point (its height ignored);
    // (0, 0) while the world size is not positive.
    Vector2 WorldPositionToMap(const Vector2& minimap, const Vector3& realposition) const;
    // Zoom buttons: MapScale += zoom, never below 1 (where the picture is recentred).
    void Zoom(float zoom);
    static float resize(float minimap, float realsize) { return realsize > 0.0f ? minimap / realsize : 0.0f; }
    // Reads the current level's MinimapSize (a missing level or a size of 0 or less keeps it).
    void ReadWorldSize();

protected:
    void OnEnable() override { ReadWorldSize(); }
    void Update() override;

private:
    void PlaceArea(RectTransform* image, GameObject* area, const Vector2& map);
};
