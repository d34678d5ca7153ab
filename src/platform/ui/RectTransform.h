#pragma once
// The rectangle of an interface element, placed relative to its parent's rectangle the way
// layouts are authored: canvas units with y upwards, anchors (0,0) at the parent's bottom
// left and (1,1) at its top right.
//
//   anchor box      = the parent rectangle between anchorMin and anchorMax
//   size            = anchor box size + sizeDelta
//   pivot position  = the anchor box's point at `pivot` + anchoredPosition
//   rectangle       = size placed so that its own point at `pivot` lies on the pivot position
//
// The object's local scale (x, y) scales the rectangle, and everything below it, about the
// pivot. An object of the hierarchy without a RectTransform fills its parent's rectangle.
// The nearest Canvas above (or on) the object turns canvas units into screen pixels.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/ui/UiRect.h"

class Canvas;

class RectTransform : public Component {
public:
    ~RectTransform() override;
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    // A placement in canvas units: the rectangle in the parent's local units, and the map
    // from those units to the canvas (canvas = offset + scale * local).
    struct Frame {
        Vector2 min{0, 0};
        Vector2 size{0, 0};
        Vector2 scale{1, 1};
        Vector2 offset{0, 0};
    };
    // The frame of a child placed by `rect` inside `parent` (a null rect fills the parent).
    static Frame Place(const Frame& parent, const RectTransform* rect);

    // The rectangle in screen pixels.
    UiRect ScreenRect() const;
    // The rectangle in the parent's local canvas units (the parent's frame).
    Frame LocalFrame() const;
    // Size of the rectangle in its own (unscaled) canvas units.
    Vector2 rectSize() const;
    // Pixels per canvas unit of this element: the canvas scale times the local scales above.
    Vector2 PixelsPerUnit() const;

    // The root canvas this element is drawn on; null when there is none.
    Canvas* canvas() const;

    // Convenience for code that builds layouts: set the size (sizeDelta when the anchors
    // coincide along an axis; otherwise the size beyond the anchor box).
    void SetSize(const Vector2& size);
    void SetWidth(float width);
    void SetHeight(float height);

    // The screen rectangle of any object: its RectTransform's, or its parent's when it has
    // none (the screen for an object outside every canvas).
    static UiRect ScreenRectOf(const GameObject& object);
};
