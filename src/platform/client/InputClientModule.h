#pragma once
// Turns SDL's keyboard, mouse, game-controller and touch events into the world's input state
// (platform/input), and applies the state's modes back to SDL each frame: the pointer lock
// (relative mouse mode) and, on touch devices, the on-screen keyboard while an interface
// text field is being edited. Keys are read by physical position (scan code). Touch screens
// report fingers in 0..1 of the window; they become pixels of the drawable, like the mouse.
// Mouse events that SDL synthesises from touches are ignored: the touches themselves count.

#include <cstdint>
#include <map>

#include "platform/client/ClientHooks.h"
#include "platform/input/KeyCode.h"

class InputState;
struct _SDL_GameController;

class InputClientModule : public ClientModule {
public:
    void Init(World& world, ClientContext& context) override;
    bool HandleEvent(World& world, const SDL_Event& event) override;
    void BeforeFrame(World& world) override;
    void Shutdown(World& world) override;

    // The key of an SDL scan code (KeyCode::None for keys the game does not name).
    static KeyCode KeyFromScancode(int scancode);

private:
    float ScaleX() const;
    float ScaleY() const;
    int FingerIndex(std::int64_t fingerId, bool create);
    void OpenController(int deviceIndex);

    ClientContext* context_ = nullptr;
    bool controllersStarted_ = false;
    bool pointerLocked_ = false;
    bool textInput_ = false;
    std::map<std::int32_t, _SDL_GameController*> controllers_;  // by joystick instance id
    std::map<std::int64_t, int> fingers_;                       // SDL finger id -> small id
    int nextFinger_ = 0;
};
