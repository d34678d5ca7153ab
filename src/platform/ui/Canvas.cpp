/*
 * Derives one scale from the screen size and uses it for every conversion between canvas units,
 * with y up, and screen pixels, with y down. The scale is worked out again on each call from the
 * world's current screen, so a resize takes effect without any notification. Element frames start
 * from RootFrame and come back through ToScreen, while ScreenToCanvas goes the other way for
 * points.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/World.h"
#include "platform/ui/UiEventSystem.h"

KORVO_ENUM(CanvasScaleMode, {"ConstantPixelSize", static_cast<int>(CanvasScaleMode::ConstantPixelSize)},
           {"ScaleWithScreenSize", static_cast<int>(CanvasScaleMode::ScaleWithScreenSize)})

KORVO_COMPONENT(Canvas, Base<Component>(), Field("sortingOrder", &Canvas::sortingOrder),
                Field("scaleMode", &Canvas::scaleMode), Field("referenceResolution", &Canvas::referenceResolution),
                Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight), Field("scaleFactor", &Canvas::scaleFactor))

void Canvas::Awake() { UiEventSystem::Of(world()); }

float Canvas::ScaleFactor() const {
    const ScreenInfo& screen = world().screen();
    float k = 1.0f;
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) {
        k = scaleFactor;
    } else if (referenceResolution.x > 0 && referenceResolution.y > 0 && screen.width > 0 && screen.height > 0) {
        // Blending the logarithms makes the mix geometric. With a 1280x720 reference on a 2560x720
        // screen, logW is 1 and logH is 0, so a match of 0.5 gives 2^0.5, about 1.41.
        const float logW = std::log2(static_cast<float>(screen.width) / referenceResolution.x);
        const float logH = std::log2(static_cast<float>(screen.height) / referenceResolution.y);
        const float match = Math::Clamp01(matchWidthOrHeight);
        k = std::exp2(logW + (logH - logW) * match);
    }
    // Callers divide by this result, so zero, negative, tiny, infinite and NaN scales all become
    // 1.
    return std::isfinite(k) && k > 1e-4f ? k : 1.0f;
}

Vector2 Canvas::canvasSize() const {
    const ScreenInfo& screen = world().screen();
    const float k = ScaleFactor();
    return {static_cast<float>(screen.width) / k, static_cast<float>(screen.height) / k};
}

RectTransform::Frame Canvas::RootFrame() const {
    RectTransform::Frame f;
    f.size = canvasSize();
    return f;
}

UiRect Canvas::ToScreen(const RectTransform::Frame& f) const {
    const float k = ScaleFactor();
    const float screenH = static_cast<float>(world().screen().height);
    const float x0 = (f.offset.x + f.scale.x * f.min.x) * k;
    const float x1 = (f.offset.x + f.scale.x * (f.min.x + f.size.x)) * k;
    const float y0 = (f.offset.y + f.scale.y * f.min.y) * k;
    const float y1 = (f.offset.y + f.scale.y * (f.min.y + f.size.y)) * k;
    UiRect r;
    // A negative local scale swaps the two corners, so they are ordered here to keep width and
    // height from going negative.
    r.x = std::min(x0, x1);
    r.width = std::fabs(x1 - x0);
    // The larger canvas y is the upper edge: on a screen 720 high at scale 1, a span from 100 to
    // 150 starts at 570 from the top.
    r.y = screenH - std::max(y0, y1);
    r.height = std::fabs(y1 - y0);
    return r;
}

Vector2 Canvas::ScreenToCanvas(const Vector2& p) const {
    const float k = ScaleFactor();
    return {p.x / k, (static_cast<float>(world().screen().height) - p.y) / k};
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

std::vector<Canvas*> Canvas::RootCanvases(World& world) {
    std::vector<Canvas*> roots;
    for (Canvas* c : world.FindObjectsOfType<Canvas>())
        if (c->enabled() && c->isRootCanvas()) roots.push_back(c);
    // The sort must be stable so that canvases with equal sortingOrder keep the order in which the
    // world listed them.
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}
