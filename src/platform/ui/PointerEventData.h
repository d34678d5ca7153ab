#pragma once
// What an interface pointer event carries. The event system delivers it as the argument of
// the named messages "OnPointerEnter", "OnPointerExit", "OnPointerDown", "OnPointerUp",
// "OnPointerClick", "OnBeginDrag", "OnDrag", "OnEndDrag", "OnDrop" and "OnScroll" to the
// components of the element objects (a handler: `void OnDrop(const PointerEventData&)`,
// registered with Message("OnDrop", &T::OnDrop)). The object pointers are valid for the
// delivery only.

#include "platform/math/Math.h"

class GameObject;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
    // Mouse buttons: -1 left, -2 right, -3 middle. Touches: the finger id (0 or more).
    int pointerId = -1;
    PointerButton button = PointerButton::Left;
    Vector2 position{0, 0};       // screen pixels, top-left origin
    Vector2 delta{0, 0};          // since this pointer's previous event
    Vector2 pressPosition{0, 0};  // where the press began
    Vector2 scrollDelta{0, 0};    // "OnScroll": wheel steps, +y away from the user
    bool dragging = false;
    GameObject* pointerEnter = nullptr;   // the element under the pointer
    GameObject* pointerPress = nullptr;   // the element that took the press
    GameObject* pointerDrag = nullptr;    // the element being dragged
};
