/*
 * Walks each root canvas depth first and appends an entry for every visited object that carries an
 * interface component. Frames and clip rectangles pass down through the recursion, while `out`
 * grows in visiting order, so a parent lands before its children.
 */
#include "platform/ui/UiDrawOrder.h"

#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBehaviour.h"
#include "platform/ui/UiScrollList.h"

namespace {

// Disabled components count too, so a reader of the list has to check for enabled ones itself, as
// the hit test does.
bool HasUi(const GameObject& object) {
    for (const auto& c : object.components())
        if (dynamic_cast<const UiBehaviour*>(c.get()) && !c->IsBeingDestroyed()) return true;
    return false;
}

void Visit(GameObject& object, Canvas& canvas, const RectTransform::Frame& parent, const UiRect& clip, bool isRoot,
           std::vector<UiDrawEntry>& out, int depth) {
    // An inactive object drops its whole subtree, not just itself.
    if (!object.activeInHierarchy() || object.IsBeingDestroyed() || depth > 64) return;
    const RectTransform::Frame frame = isRoot ? parent : RectTransform::Place(parent, object.GetComponent<RectTransform>());
    const UiRect rect = canvas.ToScreen(frame);
    if (HasUi(object)) {
        UiDrawEntry e;
        e.object = &object;
        e.canvas = &canvas;
        e.rect = rect;
        e.clip = clip;
        e.pixelsPerUnit = frame.scale.y * canvas.ScaleFactor();
        out.push_back(e);
    }
    UiRect childClip = clip;
    // The narrower clip holds for the children, not for the list itself. Nested lists intersect: y
    // 100 to 300 inside a clip of 0 to 200 leaves 100 to 200.
    if (const auto* list = object.GetComponent<UiScrollList>(); list && list->isActiveAndEnabled())
        childClip = clip.Intersect(rect);
    for (Transform* child : object.transform().children())
        Visit(child->gameObject(), canvas, frame, childClip, false, out, depth + 1);
}

}  // namespace

void UiDrawOrder::Collect(World& world, std::vector<UiDrawEntry>& out) {
    out.clear();
    const ScreenInfo& s = world.screen();
    const UiRect screen{0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
    for (Canvas* canvas : Canvas::RootCanvases(world))
        Visit(canvas->gameObject(), *canvas, canvas->RootFrame(), screen, true, out, 0);
}
