#pragma once
// Input of the current world, for gameplay code: named axes and buttons (see InputBindings),
// keys, mouse, touches, typed text, the pointer lock and the touch-device flag. Screen
// positions are pixels with the origin at the top left. Everything reads the state committed
// at the start of the running frame, so a press seen by one component is seen by all.

#include <string_view>
#include <vector>

#include "platform/input/InputState.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"
#include "platform/math/Math.h"

class World;

class Input {
public:
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();
    static bool anyKeyDown();
    // 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();
    static Vector2 mouseScrollDelta();
    static int touchCount();
    static const std::vector<Touch>& touches();
    // The touch at `index` (0 <= index < touchCount()); a default Touch outside that range.
    static Touch GetTouch(int index);
    // Text typed during the previous frame (UTF-8).
    static const std::string& inputString();
    static void ResetInputAxes();

    // The system pointer is hidden and held in place; the mouse still moves the look axes.
    static bool pointerLocked();
    static void SetPointerLocked(bool locked);
    // A touch device (or `--touch` on a desktop): the game shows its on-screen controls.
    static bool touchSupported();
    static void SetTouchSupported(bool supported);

    // The input state of `world`; the first use adds the frame system that commits it.
    static InputState& StateOf(World& world);
    static InputState& State();  // of the current world
};
