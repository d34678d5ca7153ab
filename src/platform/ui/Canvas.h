#pragma once
// The root of an interface: its rectangle is the whole screen, and its scaler decides how
// many pixels one canvas unit takes. With ScaleWithScreenSize a layout authored for
// `referenceResolution` keeps its proportions on every screen: the scale follows the width
// (matchWidthOrHeight 0), the height (1), or a geometric blend of both. Canvases are drawn
// in ascending sortingOrder (creation order among equals), the elements of a canvas in
// hierarchy order, so later siblings lie on top.

#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRect.h"

class World;

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class Canvas : public Component {
public:
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1.0f;  // pixels per unit with ConstantPixelSize

    // Pixels per canvas unit on the current screen (always > 0).
    float ScaleFactor() const;
    // The screen in canvas units.
    Vector2 canvasSize() const;
    // The frame of the canvas itself (origin at the bottom left of the screen).
    RectTransform::Frame RootFrame() const;
    UiRect ToScreen(const RectTransform::Frame& frame) const;
    // Screen pixels to canvas units (y up).
    Vector2 ScreenToCanvas(const Vector2& screen) const;

    // No Canvas above this one.
    bool isRootCanvas() const;
    // The active root canvases of a world in drawing order.
    static std::vector<Canvas*> RootCanvases(World& world);

protected:
    void Awake() override;
};
