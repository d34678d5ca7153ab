#pragma once
// The elements of every active canvas in drawing order (canvas order, then hierarchy order:
// a parent before its children, earlier siblings before later ones), each with its screen
// rectangle and the clip rectangle of the scroll lists above it. The client draws this list
// front to back; the event system hit-tests it back to front, so the element drawn on top
// wins.

#include <vector>

#include "platform/ui/UiRect.h"

class Canvas;
class GameObject;
class World;

struct UiDrawEntry {
    GameObject* object = nullptr;
    Canvas* canvas = nullptr;
    UiRect rect;
    UiRect clip;
    float pixelsPerUnit = 1.0f;  // vertical: for font sizes
};

class UiDrawOrder {
public:
    // Objects that carry an interface component; `out` is cleared first.
    static void Collect(World& world, std::vector<UiDrawEntry>& out);
};
