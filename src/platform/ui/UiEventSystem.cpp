/*
 * Turns raw input into messages for interface components. BeginFrame feeds in the mouse, the
 * touches and then the keyboard; pointer calls hit-test with Raycast, find a receiver with
 * FindHandler and deliver through Execute. A press lives in `pointers_` from PointerDown until
 * EndPointer, with negative ids for the mouse buttons. Handlers run in the middle of these methods
 * and may press or cancel pointers, so a Pointer address must not be kept across a delivery.
 */
#include "platform/ui/UiEventSystem.h"

#include <algorithm>

#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/ui/UiBehaviour.h"
#include "platform/ui/UiDrawOrder.h"
#include "platform/ui/UiDropdown.h"
#include "platform/ui/UiInputField.h"
#include "platform/ui/UiSelectable.h"

namespace {

struct EventSystemSlot {
    UiEventSystem* system = nullptr;
};

// One running component that asks for the pointer is enough to make the whole object a target.
bool IsTarget(const GameObject& object) {
    for (const auto& c : object.components()) {
        const auto* ui = dynamic_cast<const UiBehaviour*>(c.get());
        if (ui && !ui->IsBeingDestroyed() && ui->isActiveAndEnabled() && ui->IsRaycastTarget()) return true;
    }
    return false;
}

bool Handles(const Component& c, std::string_view message) {
    return !c.IsBeingDestroyed() && c.isActiveAndEnabled() && c.Type() && c.Type()->FindMessage(message);
}

// A null object gives false, so a press on empty space counts as outside the ancestor.
bool IsSelfOrChild(const GameObject* object, const GameObject& ancestor) {
    for (const Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
        if (&t->gameObject() == &ancestor) return true;
    return false;
}

PointerButton ButtonOfMouse(int pointerId) {
    switch (pointerId) {
        case -2: return PointerButton::Right;
        case -3: return PointerButton::Middle;
        default: return PointerButton::Left;
    }
}

}  // namespace

// The slot in the world's statics caches the system, so later calls skip the creation and each
// world keeps its own.
UiEventSystem& UiEventSystem::Of(World& world) {
    EventSystemSlot& slot = world.Statics<EventSystemSlot>();
    if (!slot.system) slot.system = world.AddSystem(std::make_unique<UiEventSystem>(world));
    return *slot.system;
}

// ---- Delivery ----

GameObject* UiEventSystem::FindHandler(GameObject* from, std::string_view message) {
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent()) {
        GameObject& object = t->gameObject();
        // An inactive object is passed over, but the walk goes on to its parents.
        if (!object.activeInHierarchy()) continue;
        for (const auto& c : object.components())
            if (Handles(*c, message)) return &object;
    }
    return nullptr;
}

bool UiEventSystem::Execute(GameObject* object, std::string_view message, const PointerEventData& data) {
    if (!object || !object->activeInHierarchy()) return false;
    // A handler may add or destroy components: walk a snapshot, through handles.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : object->components())
        if (Handles(*c, message)) receivers.emplace_back(c.get());
    bool handled = false;
    for (const Ref<Component>& ref : receivers) {
        Component* c = ref.Get();
        // Checked again at delivery: an earlier receiver in this loop may have destroyed or
        // disabled this one.
        if (!c || !Handles(*c, message)) continue;
        const MessageDesc* desc = c->Type()->FindMessage(message);
        if (desc->takesArgument && desc->argumentType != typeid(PointerEventData)) {
            Log::ErrorOnce("UiEventSystem.argument." + c->Type()->name + "." + std::string(message),
                           "UI: " + c->Type()->name + "." + std::string(message) +
                               " must take a PointerEventData (or nothing); it is not called");
            continue;
        }
        desc->invoke(*c, desc->takesArgument ? MessageArg(data) : MessageArg{});
        handled = true;
    }
    return handled;
}

// ---- Hit testing ----

GameObject* UiEventSystem::Raycast(const Vector2& point) const {
    std::vector<UiDrawEntry> entries;
    UiDrawOrder::Collect(world_, entries);
    // Walks backwards so that the last drawn element is tested first. The test comes before the
    // decrement, which makes index 0 the last one visited and lets an empty list end at once.
    for (size_t i = entries.size(); i-- > 0;) {
        const UiDrawEntry& e = entries[i];
        // The clip test keeps rows scrolled out of their list from catching the pointer. An
        // element that is no target lets the search go on to what lies beneath it.
        if (e.rect.Contains(point) && e.clip.Contains(point) && IsTarget(*e.object)) return e.object;
    }
    return nullptr;
}

// ---- Pointers ----

UiEventSystem::Pointer* UiEventSystem::Find(int pointerId) {
    for (Pointer& p : pointers_)
        if (p.id == pointerId) return &p;
    return nullptr;
}

// Leaves pointerEnter unset; callers fill it in when they have a hit. The press and drag pointers
// come out null once those objects are gone.
PointerEventData UiEventSystem::Data(const Pointer& p, const Vector2& position, const Vector2& delta) const {
    PointerEventData d;
    d.pointerId = p.id;
    d.button = p.button;
    d.position = position;
    d.delta = delta;
    d.pressPosition = p.pressPosition;
    d.dragging = p.dragging;
    d.pointerPress = p.press.Get();
    d.pointerDrag = p.drag.Get();
    return d;
}

// Compares the old chain of objects under the pointer with the new one, each running from the hit
// object up to its root. Exits go innermost first, enters outermost first. Going from a button to
// its sibling in the same panel sends one exit and one enter, as the shared panel is in both
// chains.
void UiEventSystem::UpdateEntered(std::vector<Ref<GameObject>>& chain, GameObject* hit, const PointerEventData& data) {
    std::vector<GameObject*> next;
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) next.push_back(&t->gameObject());
    std::vector<Ref<GameObject>> old = std::move(chain);
    chain.clear();
    // The chain is complete before any handler runs and is not touched afterwards. A touch's chain
    // lies inside `pointers_`, which a handler can reallocate by pressing another pointer.
    for (GameObject* o : next) chain.emplace_back(o);
    for (const Ref<GameObject>& o : old)
        if (GameObject* g = o.Get(); g && std::find(next.begin(), next.end(), g) == next.end())
            Execute(g, "OnPointerExit", data);
    for (size_t i = next.size(); i-- > 0;) {
        const bool was = std::any_of(old.begin(), old.end(), [&](const Ref<GameObject>& o) { return o.Get() == next[i]; });
        if (!was) Execute(next[i], "OnPointerEnter", data);
    }
}

void UiEventSystem::Hover(const Vector2& position) {
    PointerEventData data;
    data.pointerId = kMousePointer;
    data.position = position;
    data.pointerEnter = Raycast(position);
    UpdateEntered(hovered_, data.pointerEnter, data);
}

void UiEventSystem::PointerDown(int pointerId, const Vector2& position, PointerButton button) {
    if (Find(pointerId)) PointerCancel(pointerId);  // a second press of a held pointer
    GameObject* hit = Raycast(position);

    // An open drop-down list lies over everything: a press picks an option or closes it.
    if (UiDropdown* dropdown = openDropdown()) {
        const int option = dropdown->OptionAt(position);
        if (option >= 0) {
            dropdown->SetValue(option);
            dropdown->Hide();
            // No Pointer is recorded for this press, so its release finds nothing and cannot click
            // what lies under the list.
            return;
        }
        // A press on the control itself goes on as a normal one; its click then closes the list.
        // Hiding it here would make that click open it again.
        if (!IsSelfOrChild(hit, dropdown->gameObject())) {
            dropdown->Hide();
            return;
        }
    }

    Pointer p;
    p.id = pointerId;
    p.button = button;
    p.position = position;
    p.pressPosition = position;
    p.eligibleForClick = true;
    PointerEventData data = Data(p, position, Vector2(0));
    data.pointerEnter = hit;
    // Touches have no hover, so they enter elements at the press; the mouse has already done so
    // through Hover.
    if (pointerId >= 0) UpdateEntered(p.entered, hit, data);

    // The keyboard goes to a pressed input field; any other press ends the edit.
    GameObject* selection = nullptr;
    // Climbs from the hit object, so pressing a child of an input field selects the field. With no
    // match the selection stays null and is cleared below.
    for (Transform* t = hit ? &hit->transform() : nullptr; t && !selection; t = t->parent())
        for (UiSelectable* s : t->gameObject().GetComponents<UiSelectable>())
            if (s->TakesSelection() && s->IsInteractable()) selection = &t->gameObject();
    Select(selection);

    GameObject* press = FindHandler(hit, "OnPointerDown");
    GameObject* click = FindHandler(hit, "OnPointerClick");
    // Falls back to the click handler so that pointerPress is set even when nothing handles
    // OnPointerDown. The press message below still goes only to a real handler of it.
    p.press.Reset(press ? press : click);
    p.clickTarget.Reset(click);
    if (GameObject* drag = FindHandler(hit, "OnDrag")) {
        p.drag.Reset(drag);
        for (UiBehaviour* b : drag->GetComponents<UiBehaviour>())
            if (!b->UsesDragThreshold()) p.useThreshold = false;
    }
    data.pointerPress = p.press.Get();
    data.pointerDrag = p.drag.Get();
    // Recorded before the message goes out, so that a handler can already move or cancel this
    // pointer.
    pointers_.push_back(std::move(p));
    if (press) Execute(press, "OnPointerDown", data);
}

void UiEventSystem::PointerMove(int pointerId, const Vector2& position) {
    Pointer* p = Find(pointerId);
    if (!p) return;
    // The delta is taken from the previous position, which is overwritten before any handler runs.
    const Vector2 delta = position - p->position;
    p->position = position;
    if (pointerId >= 0) {
        PointerEventData enter = Data(*p, position, delta);
        enter.pointerEnter = Raycast(position);
        UpdateEntered(p->entered, enter.pointerEnter, enter);
        p = Find(pointerId);  // handlers may have pressed other pointers
        if (!p) return;
    }
    if (p->drag && !p->dragging) {
        // The threshold grows with the screen density: 10 at 192 dpi becomes 20 pixels. Where it
        // is 0, the delta check below still demands a real movement.
        const float threshold = p->useThreshold ? dragThreshold * world_.screen().dpi / 96.0f : 0.0f;
        if (Math::Magnitude(Vector3(position - p->pressPosition, 0)) >= threshold && delta != Vector2(0)) {
            p->dragging = true;
            // Once a drag has begun, returning to the start no longer yields a click.
            p->eligibleForClick = false;
            PointerEventData begin = Data(*p, position, delta);
            begin.position = p->pressPosition;  // the drag starts where the press was
            Execute(p->drag.Get(), "OnBeginDrag", begin);
            p = Find(pointerId);
            if (!p) return;
            // When press and drag belong to different objects, such as a button inside a scroll
            // list, the pressed one is released now. Resetting `press` keeps EndPointer from
            // sending it a second OnPointerUp.
            if (GameObject* press = p->press.Get(); press && press != p->drag.Get()) {
                Execute(press, "OnPointerUp", Data(*p, position, delta));
                p = Find(pointerId);
                if (!p) return;
                p->press.Reset();
            }
        }
    }
    // Also runs for the move that started the drag, so OnBeginDrag is followed at once by an
    // OnDrag at the current position.
    if (p->dragging && p->drag) Execute(p->drag.Get(), "OnDrag", Data(*p, position, delta));
}

void UiEventSystem::PointerUp(int pointerId, const Vector2& position) {
    // A release somewhere new is first played as a move. A jump beyond the threshold thus becomes
    // a drag rather than a click, and the drag gets its last position.
    if (Pointer* p = Find(pointerId); p && p->position != position) {
        // PointerMove sends no enter or exit events for mouse ids, so the hover is updated
        // separately.
        if (pointerId < 0) Hover(position);
        PointerMove(pointerId, position);
    }
    EndPointer(pointerId, position, false);
}

void UiEventSystem::PointerCancel(int pointerId) {
    if (Pointer* p = Find(pointerId)) EndPointer(pointerId, p->position, true);
}

// Sends the closing messages in a fixed order: OnPointerUp, OnPointerClick, OnDrop, OnEndDrag,
// then the exits of a touch. A canceled pointer skips the click and the drop, but still gets the
// release and the end of its drag, so handlers can reset their state.
void UiEventSystem::EndPointer(int pointerId, const Vector2& position, bool canceled) {
    auto it = std::find_if(pointers_.begin(), pointers_.end(), [&](const Pointer& p) { return p.id == pointerId; });
    if (it == pointers_.end()) return;
    // Taken out of the list before any message, so a handler that cancels or presses the same id
    // does not meet this press again.
    Pointer p = std::move(*it);
    pointers_.erase(it);

    GameObject* hit = canceled ? nullptr : Raycast(position);
    PointerEventData data = Data(p, position, Vector2(0));
    data.pointerEnter = hit;
    if (GameObject* press = p.press.Get()) Execute(press, "OnPointerUp", data);
    // Handlers are compared, not hit objects: pressing a button's label and releasing on its
    // picture still clicks the button.
    if (!canceled && p.eligibleForClick && p.clickTarget && p.clickTarget.Get() == FindHandler(hit, "OnPointerClick"))
        Execute(p.clickTarget.Get(), "OnPointerClick", data);
    if (p.dragging) {
        if (!canceled)
            if (GameObject* drop = FindHandler(hit, "OnDrop")) Execute(drop, "OnDrop", data);
        if (GameObject* drag = p.drag.Get()) Execute(drag, "OnEndDrag", data);
    }
    // A lifted finger is over nothing, so everything it had entered gets an exit.
    if (pointerId >= 0) UpdateEntered(p.entered, nullptr, data);
}

void UiEventSystem::Scroll(const Vector2& position, const Vector2& steps) {
    GameObject* hit = Raycast(position);
    GameObject* handler = FindHandler(hit, "OnScroll");
    if (!handler) return;
    PointerEventData data;
    data.position = position;
    data.scrollDelta = steps;
    data.pointerEnter = hit;
    Execute(handler, "OnScroll", data);
}

// ---- Headless conveniences ----

void UiEventSystem::Click(const Vector2& position, PointerButton button) {
    const int id = kMousePointer - static_cast<int>(button);
    Hover(position);
    PointerDown(id, position, button);
    // The release is at the press position, so no move is played in between and no drag can start.
    PointerUp(id, position);
}

void UiEventSystem::Drag(const Vector2& from, const Vector2& to, int steps) {
    steps = std::max(1, steps);
    Hover(from);
    PointerDown(kMousePointer, from);
    // With 4 steps from 0 to 100 the moves go to 25, 50, 75 and 100. At least one step is forced
    // above, which also avoids a division by zero. A path shorter than the threshold stays a press
    // without a drag.
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        Hover(from + (to - from) * t);
        PointerMove(kMousePointer, from + (to - from) * t);
    }
    PointerUp(kMousePointer, to);
}

void UiEventSystem::TypeText(std::string_view utf8) {
    if (UiInputField* field = focusedInputField()) field->InsertText(utf8);
}

void UiEventSystem::PressKey(KeyCode key) {
    if (UiInputField* field = focusedInputField()) field->EditKey(key);
}

// ---- Selection ----

void UiEventSystem::Select(GameObject* object) {
    GameObject* old = selected_.Get();
    if (old == object) return;
    // Stored before the notifications, so handlers that ask for the selection see the new one.
    selected_.Reset(object);
    if (old)
        for (UiSelectable* s : old->GetComponents<UiSelectable>()) s->OnDeselect();
    // An OnDeselect handler may have selected something else; this object then gets no OnSelect.
    if (object && selected_.Get() == object)
        for (UiSelectable* s : object->GetComponents<UiSelectable>()) s->OnSelect();
}

UiInputField* UiEventSystem::focusedInputField() const {
    GameObject* object = selected_.Get();
    if (!object) return nullptr;
    UiInputField* field = object->GetComponent<UiInputField>();
    // A field can be selected without being focused; it then gets no text.
    return field && field->isFocused() ? field : nullptr;
}

void UiEventSystem::SetOpenDropdown(UiDropdown* dropdown) {
    UiDropdown* old = openDropdown_.Get();
    openDropdown_.Reset(dropdown);
    if (old && old != dropdown) old->Hide();
}

// ---- Frame ----

void UiEventSystem::FeedKeyboard() {
    for (const TextInputEvent& e : Input::StateOf(world_).textEvents()) {
        // Looked up for each event, because a key may end the edit or move the selection. Events
        // left over without a focused field are dropped.
        UiInputField* field = focusedInputField();
        if (!field) break;
        if (e.key == KeyCode::None)
            field->InsertText(e.text);
        else
            field->EditKey(e.key);
    }
}

void UiEventSystem::BeginFrame(World&) {
    if (!processInput) return;
    const InputState& in = Input::StateOf(world_);

    if (in.pointerLocked()) {
        // A locked pointer is the look control, not an interface pointer.
        if (!mouseWasLocked_) {
            for (int id : {-1, -2, -3}) PointerCancel(id);
            PointerEventData data;
            UpdateEntered(hovered_, nullptr, data);
            mouseWasLocked_ = true;
        }
    } else {
        mouseWasLocked_ = false;
        const Vector2 mouse = in.mousePosition();
        // A still mouse causes no hit test here, so an element that slides under it gets its enter
        // event only at the next movement.
        if (mouse != lastMouse_) {
            lastMouse_ = mouse;
            Hover(mouse);
            for (int id : {-1, -2, -3})
                if (Find(id)) PointerMove(id, mouse);
        }
        // All presses come before all releases, so a button that went down and up within one frame
        // still makes a click.
        for (int b = 0; b < 3; ++b)
            if (in.MouseButtonDown(b)) PointerDown(kMousePointer - b, mouse, ButtonOfMouse(kMousePointer - b));
        for (int b = 0; b < 3; ++b)
            if (in.MouseButtonUp(b)) PointerUp(kMousePointer - b, mouse);
        if (in.mouseScrollDelta() != Vector2(0)) Scroll(mouse, in.mouseScrollDelta());
    }

    for (const Touch& t : in.touches()) {
        switch (t.phase) {
            case TouchPhase::Began: PointerDown(t.fingerId, t.position); break;
            case TouchPhase::Moved: PointerMove(t.fingerId, t.position); break;
            case TouchPhase::Stationary: break;
            case TouchPhase::Ended: PointerUp(t.fingerId, t.position); break;
            case TouchPhase::Canceled: PointerCancel(t.fingerId); break;
        }
    }
    // Comes after the pointers, so text typed in the frame of a press goes to the field just
    // selected.
    FeedKeyboard();
}
