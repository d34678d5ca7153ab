/*
 * Works out where an element lies by climbing to its topmost canvas and then composing one frame
 * per level back down to the element. PlaceObject does that walk for both the queries and SetSize,
 * and Place holds the arithmetic of a single level. Nothing is cached, so a changed field shows in
 * the next query, and each query costs a walk over all the ancestors.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"

KORVO_COMPONENT(RectTransform, Base<Component>(), Field("anchorMin", &RectTransform::anchorMin),
                Field("anchorMax", &RectTransform::anchorMax), Field("pivot", &RectTransform::pivot),
                Field("anchoredPosition", &RectTransform::anchoredPosition),
                Field("sizeDelta", &RectTransform::sizeDelta))

RectTransform::~RectTransform() = default;

namespace {

// The objects from the root canvas (exclusive) down to `object` (inclusive), and the canvas.
const Canvas* Chain(const GameObject& object, std::vector<const GameObject*>& chain) {
    chain.clear();
    const Canvas* canvas = nullptr;
    size_t canvasIndex = 0;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        chain.push_back(&t->gameObject());
        if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) {
            // Later finds overwrite earlier ones, so the topmost canvas wins over nested ones. For
            // object, panel, canvas, scene root, canvasIndex is 3 and the chain is cut to the
            // first two. If the object itself holds that canvas, the chain ends up empty.
            canvas = c;
            canvasIndex = chain.size();
        }
    }
    if (canvas) chain.resize(canvasIndex - 1);  // drop the canvas object and everything above it
    return canvas;
}

struct Placement {
    RectTransform::Frame frame;
    const Canvas* canvas = nullptr;
};

Placement PlaceObject(const GameObject& object, bool parentOnly) {
    std::vector<const GameObject*> chain;
    Placement p;
    p.canvas = Chain(object, chain);
    if (p.canvas) {
        p.frame = p.canvas->RootFrame();
    } else {
        const ScreenInfo& s = object.world().screen();
        p.frame.size = {static_cast<float>(s.width), static_cast<float>(s.height)};
    }
    // Entry 0 is the object itself, so stopping at 1 yields its parent's frame. The chain is empty
    // when the object holds the root canvas, and the canvas frame is then the answer either way.
    const size_t stop = parentOnly && !chain.empty() && chain.front() == &object ? 1 : 0;
    // The chain runs from the object upwards, so it is walked backwards to place parents before
    // children. The test comes before the decrement takes effect in the body, which keeps the
    // unsigned index from wrapping.
    for (size_t i = chain.size(); i-- > stop;)
        p.frame = RectTransform::Place(p.frame, chain[i]->GetComponent<RectTransform>());
    return p;
}

UiRect ToScreen(const Placement& p, const GameObject& object) {
    if (p.canvas) return p.canvas->ToScreen(p.frame);
    // Outside every canvas: one unit is one pixel, y up from the bottom of the screen.
    const float h = static_cast<float>(object.world().screen().height);
    const auto& f = p.frame;
    const float x0 = f.offset.x + f.scale.x * f.min.x, x1 = f.offset.x + f.scale.x * (f.min.x + f.size.x);
    const float y0 = f.offset.y + f.scale.y * f.min.y, y1 = f.offset.y + f.scale.y * (f.min.y + f.size.y);
    return {std::min(x0, x1), h - std::max(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
}

}  // namespace

RectTransform::Frame RectTransform::Place(const Frame& parent, const RectTransform* rect) {
    if (!rect) return parent;
    // With the default fields in a 1280x720 parent, the anchor box is the single point (640, 360),
    // the size is 100x100 and min becomes (590, 310).
    const Vector2 boxMin = parent.min + rect->anchorMin * parent.size;
    const Vector2 boxMax = parent.min + rect->anchorMax * parent.size;
    const Vector2 box = boxMax - boxMin;
    const Vector2 size = box + rect->sizeDelta;
    const Vector2 pivotPos = boxMin + box * rect->pivot + rect->anchoredPosition;
    const Vector3& s3 = rect->transform().localScale();
    const Vector2 sc{s3.x, s3.y};
    Frame f;
    f.min = pivotPos - size * rect->pivot;
    f.size = size;
    f.scale = parent.scale * sc;
    // This offset keeps the pivot fixed under scaling. With an unscaled parent, a pivot at 640 and
    // a local scale of 2, the offset is -640, and -640 + 2 * 640 is 640 again.
    f.offset = parent.offset + parent.scale * (pivotPos * (Vector2(1) - sc));
    return f;
}

UiRect RectTransform::ScreenRect() const { return ScreenRectOf(gameObject()); }

UiRect RectTransform::ScreenRectOf(const GameObject& object) { return ToScreen(PlaceObject(object, false), object); }

RectTransform::Frame RectTransform::LocalFrame() const { return PlaceObject(gameObject(), false).frame; }

Vector2 RectTransform::rectSize() const { return LocalFrame().size; }

Vector2 RectTransform::PixelsPerUnit() const {
    const Placement p = PlaceObject(gameObject(), false);
    const float k = p.canvas ? p.canvas->ScaleFactor() : 1.0f;
    // The frame's scale already includes this element's own local scale, not just those of its
    // ancestors.
    return p.frame.scale * k;
}

Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

void RectTransform::SetSize(const Vector2& size) {
    // The parent's frame is needed because this solves the size formula of Place for sizeDelta.
    // Anchors 0 and 1 across a parent 1280 wide, with a wanted width of 1000, give a sizeDelta.x
    // of -280.
    const Frame parent = PlaceObject(gameObject(), true).frame;
    sizeDelta = size - (anchorMax - anchorMin) * parent.size;
}

// The current height is passed back in, so that axis keeps its size.
void RectTransform::SetWidth(float width) { SetSize({width, rectSize().y}); }

void RectTransform::SetHeight(float height) { SetSize({rectSize().x, height}); }
