/*
 * Turns the pointer's drag events on a cell into calls on the shared drag image. The cell's own
 * object is passed as owner at the start, and the later events act only while that ownership
 * holds.
 */
#include "ui/DragItem.h"

#include "items/ItemData.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "ui/DragIconHanddle.h"
#include "ui/GUIItemCollector.h"

void DragItem::OnBeginDrag(const PointerEventData& e) {
    DragIconHanddle* image = DragIconHanddle::Find(world());
    const GUIItemCollector* cell = GetComponent<GUIItemCollector>();
    if (!image) return;
    if (!cell || !cell->HasEntry()) {
        // Ending here also clears a picture left by an earlier drag, and without an owner the
        // OnDrag calls that follow do nothing.
        image->End();
        return;
    }
    const ItemData* item = cell->Definition();
    image->Begin(&gameObject(), item ? item->ImageSprite.path : std::string(), e.position);
    world().SendMessage(gameObject(), "Draging");
}

void DragItem::OnDrag(const PointerEventData& e) {
    DragIconHanddle* image = DragIconHanddle::Find(world());
    // The image is shared: if another cell has taken it over, or it has already ended, this drag
    // must not move it.
    if (image && image->Owner.Get() == &gameObject()) image->MoveTo(e.position);
}

void DragItem::OnEndDrag(const PointerEventData&) {
    DragIconHanddle* image = DragIconHanddle::Find(world());
    if (image && image->Owner.Get() == &gameObject()) image->End();
}

KORVO_COMPONENT(DragItem, Message("OnBeginDrag", &DragItem::OnBeginDrag), Message("OnDrag", &DragItem::OnDrag),
                Message("OnEndDrag", &DragItem::OnEndDrag))
