/*
 * Feeds SDL input to the InputState that Input::StateOf finds for the world, and carries that
 * state's wishes back to SDL. Init must run first: it stores the context whose window and drawable
 * sizes scale the positions, and opens the controllers already plugged in. After that HandleEvent
 * pushes events in one by one, while BeforeFrame compares the wanted pointer lock and text input
 * with what was last asked of SDL and calls SDL on a difference. Two maps carry state between
 * events, the open controllers and the live fingers. Shutdown closes the controllers before their
 * SDL subsystem stops and releases held input.
 */
#include "platform/client/InputClientModule.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <optional>

#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/ui/UiEventSystem.h"

KORVO_CLIENT_MODULE(InputClientModule);

namespace {

// Keys whose presses, auto-repeats included, edit text in fields.
bool IsEditKey(KeyCode k) {
    // HandleEvent sends these to OnEditKey on each key-down event, so holding Backspace goes on
    // deleting, whereas OnKey gets the first press alone.
    switch (k) {
        case KeyCode::Backspace:
        case KeyCode::Delete:
        case KeyCode::LeftArrow:
        case KeyCode::RightArrow:
        case KeyCode::Home:
        case KeyCode::End:
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
        case KeyCode::Escape: return true;
        default: return false;
    }
}

// SDL numbers the buttons left 1, middle 2, right 3, while the input state takes left 0, right 1,
// middle 2, so subtracting one would swap right and middle. The result -1 tells HandleEvent to
// drop the event.
int MouseButtonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Buttons without a case give nullopt, and HandleEvent then ignores the event rather than pressing
// some other button.
std::optional<GamepadButton> PadButton(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return GamepadButton::A;
        case SDL_CONTROLLER_BUTTON_B: return GamepadButton::B;
        case SDL_CONTROLLER_BUTTON_X: return GamepadButton::X;
        case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Back;
        case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::Guide;
        case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DPadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DPadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DPadRight;
        default: return std::nullopt;
    }
}

std::optional<GamepadAxis> PadAxis(Uint8 a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX: return GamepadAxis::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY: return GamepadAxis::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX: return GamepadAxis::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY: return GamepadAxis::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return GamepadAxis::LeftTrigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return GamepadAxis::RightTrigger;
        default: return std::nullopt;
    }
}

}  // namespace

// The four ranges are mapped by offset, so KeyCode must keep its letters, digits, keypad digits
// and function keys consecutive and in SDL's order. SDL_SCANCODE_D, for instance, lies 3 past
// SDL_SCANCODE_A and becomes KeyCode::A + 3.
KeyCode InputClientModule::KeyFromScancode(int scancode) {
    const auto s = static_cast<SDL_Scancode>(scancode);
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (s - SDL_SCANCODE_A));
    // The range stops at 9 because SDL places 0 after 9, not before 1. Zero therefore has its own
    // case below, and so has the keypad's zero.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (s - SDL_SCANCODE_KP_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    switch (s) {
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_KP_0: return KeyCode::Keypad0;
        case SDL_SCANCODE_KP_PERIOD: return KeyCode::KeypadPeriod;
        case SDL_SCANCODE_KP_DIVIDE: return KeyCode::KeypadDivide;
        case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::KeypadMultiply;
        case SDL_SCANCODE_KP_MINUS: return KeyCode::KeypadMinus;
        case SDL_SCANCODE_KP_PLUS: return KeyCode::KeypadPlus;
        case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_RETURN: return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_AC_BACK: return KeyCode::Escape;  // the back button of phones
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_INSERT: return KeyCode::Insert;
        case SDL_SCANCODE_HOME: return KeyCode::Home;
        case SDL_SCANCODE_END: return KeyCode::End;
        case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_LGUI: return KeyCode::LeftCommand;
        case SDL_SCANCODE_RGUI: return KeyCode::RightCommand;
        case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
        case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
        case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
        case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
        case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
        case SDL_SCANCODE_COMMA: return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD: return KeyCode::Period;
        case SDL_SCANCODE_SLASH: return KeyCode::Slash;
        default: return KeyCode::None;
    }
}

void InputClientModule::Init(World& world, ClientContext& context) {
    // The pointer is kept for later events, so the context must outlive this module's use of it.
    // Sizes are read through it at each event, which lets a resized window take effect at once.
    context_ = &context;
    InputState& input = Input::StateOf(world);
    input.SetTouchSupported(context.touchControls);
    // A failure here costs the controllers alone: it is logged, and keyboard, mouse and touch go
    // on working.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        // Remembered so that Shutdown quits the subsystem just when this module started it, since
        // SDL counts the starts and quits.
        controllersStarted_ = true;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenController(i);
    } else {
        Log::Warning(std::string("Input: game controllers are unavailable: ") + SDL_GetError());
    }
}

void InputClientModule::Shutdown(World& world) {
    if (pointerLocked_) SDL_SetRelativeMouseMode(SDL_FALSE);
    pointerLocked_ = false;
    // Controllers have to be closed while their subsystem still runs, so this comes before
    // SDL_QuitSubSystem.
    for (auto& [id, controller] : controllers_) SDL_GameControllerClose(controller);
    controllers_.clear();
    if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllersStarted_ = false;
    // No key-up or button-up events will be handled after this, so whatever is still held is let
    // go here.
    Input::StateOf(world).ReleaseAll();
}

// Called both from Init's scan and for SDL_CONTROLLERDEVICEADDED, so the same device can arrive
// twice.
void InputClientModule::OpenController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    // A device index shifts as devices come and go, but the instance id stays with a controller
    // while it is connected, and later events name it by that id.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // SDL counts how often a controller is opened. Closing here gives back the extra count and
    // leaves the first handle in the map usable.
    if (controllers_.count(id)) {
        SDL_GameControllerClose(controller);
        return;
    }
    controllers_[id] = controller;
    Log::Info(std::string("Input: game controller '") + (SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "?") + "' connected");
}

// Drawable pixels per window unit across. A window 800 units wide with a drawable of 1600 gives 2,
// so a mouse at x = 300 is reported at 600. Without a context, a window or positive sizes the
// factor is 1.
float InputClientModule::ScaleX() const {
    int w = 0, h = 0;
    if (!context_ || !context_->window) return 1.0f;
    SDL_GetWindowSize(context_->window, &w, &h);
    return w > 0 && context_->drawableWidth > 0 ? static_cast<float>(context_->drawableWidth) / static_cast<float>(w) : 1.0f;
}

// Worked out apart from ScaleX, so the two axes may differ after rounding.
float InputClientModule::ScaleY() const {
    int w = 0, h = 0;
    if (!context_ || !context_->window) return 1.0f;
    SDL_GetWindowSize(context_->window, &w, &h);
    return h > 0 && context_->drawableHeight > 0 ? static_cast<float>(context_->drawableHeight) / static_cast<float>(h) : 1.0f;
}

// Maps SDL's finger id, which can be any 64-bit value, to a small index. HandleEvent passes create
// for a finger-down alone, so a motion or lift of an unknown finger yields -1 and is ignored.
int InputClientModule::FingerIndex(std::int64_t fingerId, bool create) {
    auto it = fingers_.find(fingerId);
    if (it != fingers_.end()) return it->second;
    if (!create) return -1;
    // The smallest id no live finger uses, so ids stay small and are reused.
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
    // With indices 0, 1 and 2 live and 1 lifted, the next finger gets 1 again.
    fingers_[fingerId] = id;
    return id;
}

bool InputClientModule::HandleEvent(World& world, const SDL_Event& event) {
    InputState& input = Input::StateOf(world);
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = event.type == SDL_KEYDOWN;
            const KeyCode key = KeyFromScancode(event.key.keysym.scancode);
            // Auto-repeats are kept from the key state, because a held key would otherwise look
            // freshly pressed again and again.
            if (!event.key.repeat) input.OnKey(key, down);
            if (down && IsEditKey(key)) input.OnEditKey(key);
            // Pasting needs a focused field, so Ctrl+V elsewhere stays an ordinary key press.
            // Repeats are let through, so holding the keys pastes repeatedly.
            if (down && key == KeyCode::V && (event.key.keysym.mod & KMOD_CTRL) &&
                UiEventSystem::Of(world).focusedInputField()) {
                // SDL hands over a copy of the clipboard that the caller owns, hence the SDL_free
                // once the text has been passed on.
                if (char* clip = SDL_GetClipboardText()) {
                    input.OnText(clip);
                    SDL_free(clip);
                }
            }
            break;
        }
        case SDL_TEXTINPUT: input.OnText(event.text.text); break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            // The absolute position and the relative motion are passed separately, since in
            // relative mouse mode the motion is what still tells how far the mouse went.
            input.OnMouseMove(Vector2(static_cast<float>(event.motion.x) * ScaleX(), static_cast<float>(event.motion.y) * ScaleY()));
            input.OnMouseDelta(Vector2(static_cast<float>(event.motion.xrel) * ScaleX(), static_cast<float>(event.motion.yrel) * ScaleY()));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            const int b = MouseButtonIndex(event.button.button);
            if (b < 0) break;
            // The position goes in before the button, so that the press or release counts at the
            // place where it happened.
            input.OnMouseMove(Vector2(static_cast<float>(event.button.x) * ScaleX(), static_cast<float>(event.button.y) * ScaleY()));
            input.OnMouseButton(b, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            // With flipped (natural) scrolling SDL reports the opposite sign. Undoing it gives one
            // direction for both settings.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            input.OnMouseWheel(Vector2(static_cast<float>(event.wheel.x) * flip, static_cast<float>(event.wheel.y) * flip));
            break;
        }
        // For an added device SDL puts a device index in which, but for a removed one the instance
        // id, which is the key of controllers_.
        case SDL_CONTROLLERDEVICEADDED: OpenController(event.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = controllers_.find(event.cdevice.which);
            if (it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
                // A controller unplugged with a button down or a stick tilted sends no release, so
                // buttons and axes are put back to rest. The calls carry no controller id: all
                // controllers share one set of buttons and axes.
                for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b)
                    input.OnGamepadButton(static_cast<GamepadButton>(b), false);
                for (int a = 0; a < static_cast<int>(GamepadAxis::Count); ++a)
                    input.OnGamepadAxis(static_cast<GamepadAxis>(a), 0.0f);
                Log::Info("Input: game controller disconnected");
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto b = PadButton(event.cbutton.button)) input.OnGamepadButton(*b, event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            // SDL's raw axis is a signed 16-bit number, so full deflection, 32767, becomes 1.0.
            if (auto a = PadAxis(event.caxis.axis)) input.OnGamepadAxis(*a, static_cast<float>(event.caxis.value) / 32767.0f);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const float w = context_ ? static_cast<float>(context_->drawableWidth) : 1.0f;
            const float h = context_ ? static_cast<float>(context_->drawableHeight) : 1.0f;
            // A touch at 0.25 across a drawable of 1600 pixels lands at x = 400.
            const Vector2 at(event.tfinger.x * w, event.tfinger.y * h);
            const int id = FingerIndex(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
            if (id < 0) break;
            if (event.type == SDL_FINGERDOWN) {
                input.OnTouchBegin(id, at);
            } else if (event.type == SDL_FINGERMOTION) {
                input.OnTouchMove(id, at);
            } else {
                input.OnTouchEnd(id, at);
                // Erased after the end is reported, as the index has to be looked up first. From
                // then on a new finger may take it.
                fingers_.erase(event.tfinger.fingerId);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Once another window has the focus, key and button releases go there, and without
                // this keys would stay down. The finger map is emptied too, so later events of
                // those fingers are ignored until they touch down anew.
                input.ReleaseAll();
                fingers_.clear();
            }
            break;
        default: break;
    }
    // Events are observed and not claimed, whatever their type.
    return false;
}

void InputClientModule::BeforeFrame(World& world) {
    InputState& input = Input::StateOf(world);
    if (input.pointerLocked() != pointerLocked_) {
        // Stored before the call and kept even if it fails, so a refused lock is not tried again
        // each frame, but only after the wish changes.
        pointerLocked_ = input.pointerLocked();
        if (SDL_SetRelativeMouseMode(pointerLocked_ ? SDL_TRUE : SDL_FALSE) != 0)
            Log::ErrorOnce("Input.relativeMouse", std::string("Input: the pointer cannot be locked: ") + SDL_GetError());
    }
    // On touch devices the on-screen keyboard shows while a field is being edited. Desktops
    // keep text input on all the time (ImGui's fields rely on it too).
    if (input.touchSupported()) {
        const bool want = UiEventSystem::Of(world).focusedInputField() != nullptr ||
                          (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput);
        // SDL is called on a change alone. Either the game's own focused field or an ImGui one is
        // enough to want the keyboard, and the ImGui context is checked first because GetIO needs
        // one.
        if (want != textInput_) {
            textInput_ = want;
            if (want)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }
    }
}
