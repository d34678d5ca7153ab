#pragma once
// The interface's event dispatcher, one per world. Every frame (right after the input is
// committed) it turns the mouse, the touches and the typed text into interface events:
// a pointer event goes to the top-most pointer target under the pointer, and from there up
// the hierarchy to the first object with a component that handles it (see
// PointerEventData for the message names). A press selects the control that takes the
// keyboard (an input field), or clears the selection; the selected field receives the
// typed text and editing keys.
//
// Drag and drop: a press on an object that handles "OnDrag" becomes a drag once the pointer
// moves past the drag threshold ("OnBeginDrag", then "OnDrag" per move); on release the
// object under the pointer that handles "OnDrop" gets "OnDrop", then the dragged one gets
// "OnEndDrag". A click ("OnPointerClick") needs the press and the release on the same
// handler and no drag in between.
//
// Tests and tools drive the same paths directly: Click, Drag, TypeText, PressKey.

#include <string_view>
#include <vector>

#include "platform/input/KeyCode.h"
#include "platform/math/Math.h"
#include "platform/scene/Object.h"
#include "platform/scene/WorldSystem.h"
#include "platform/ui/PointerEventData.h"

class GameObject;
class UiDropdown;
class UiInputField;
class World;

class UiEventSystem : public WorldSystem {
public:
    static constexpr int kMousePointer = -1;  // left button; -2 right, -3 middle

    // The event system of `world`, added on first use.
    static UiEventSystem& Of(World& world);
    explicit UiEventSystem(World& world) : world_(world) {}

    int Order() const override { return -900; }  // after the input commit, before physics and Update
    void BeginFrame(World& world) override;

    // Reads the world's input every frame (tests may switch it off and call the API below).
    bool processInput = true;
    // Pixels the pointer must travel before a press becomes a drag.
    float dragThreshold = 10.0f;

    // The top-most pointer target under `point`, or null.
    GameObject* Raycast(const Vector2& point) const;
    bool IsPointerOverUi(const Vector2& point) const { return Raycast(point) != nullptr; }

    void PointerDown(int pointerId, const Vector2& position, PointerButton button = PointerButton::Left);
    void PointerMove(int pointerId, const Vector2& position);
    void PointerUp(int pointerId, const Vector2& position);
    // Ends a press without a click or a drop (the pointer got locked, the finger canceled).
    void PointerCancel(int pointerId);
    // The mouse pointer is over `position` (enter and exit events).
    void Hover(const Vector2& position);
    void Scroll(const Vector2& position, const Vector2& steps);

    // Headless conveniences: a full click / drag with the mouse, typing into the selection.
    void Click(const Vector2& position, PointerButton button = PointerButton::Left);
    void Drag(const Vector2& from, const Vector2& to, int steps = 4);
    void TypeText(std::string_view utf8);
    void PressKey(KeyCode key);

    GameObject* selected() const { return selected_.Get(); }
    // Selects the object (its selectables get OnSelect, the previous ones OnDeselect).
    void Select(GameObject* object);
    UiInputField* focusedInputField() const;

    UiDropdown* openDropdown() const { return openDropdown_.Get(); }
    void SetOpenDropdown(UiDropdown* dropdown);

    // Delivers a pointer message to the object's running components that handle it; returns
    // whether one did. FindHandler walks up from `from` to the first such object.
    static bool Execute(GameObject* object, std::string_view message, const PointerEventData& data);
    static GameObject* FindHandler(GameObject* from, std::string_view message);

private:
    struct Pointer {
        int id = 0;
        PointerButton button = PointerButton::Left;
        Vector2 position{0, 0};
        Vector2 pressPosition{0, 0};
        Ref<GameObject> press;
        Ref<GameObject> clickTarget;
        Ref<GameObject> drag;
        bool dragging = false;
        bool useThreshold = true;
        bool eligibleForClick = false;
        std::vector<Ref<GameObject>> entered;  // touches only; the mouse uses hovered_
    };

    Pointer* Find(int pointerId);
    PointerEventData Data(const Pointer& p, const Vector2& position, const Vector2& delta) const;
    void UpdateEntered(std::vector<Ref<GameObject>>& chain, GameObject* hit, const PointerEventData& data);
    void EndPointer(int pointerId, const Vector2& position, bool canceled);
    void FeedKeyboard();

    World& world_;
    std::vector<Pointer> pointers_;
    std::vector<Ref<GameObject>> hovered_;
    Vector2 lastMouse_{-1e9f, -1e9f};
    Ref<GameObject> selected_;
    Ref<UiDropdown> openDropdown_;
    bool mouseWasLocked_ = false;
};
