/*
 * Gives gameplay code static access to the input state of the current world. Each call finds the
 * state through StateOf, which on first use for a world also adds the system that commits device
 * input once per frame. Nothing is cached here, so the calls follow a change of current world.
 */
#include "platform/input/Input.h"

#include "platform/scene/World.h"

namespace {

// Commits the devices' input at the start of every frame, before anything reads it.
class InputFrameSystem : public WorldSystem {
public:
    // The GUI pass uses 1000 to come late; this low order puts the commit ahead of systems with
    // higher ones.
    int Order() const override { return -1000; }
    void BeginFrame(World& world) override { Input::StateOf(world).Commit(world.deltaTime(), world.frameCount()); }
};

}  // namespace

InputState& Input::StateOf(World& world) {
    InputState& state = world.Statics<InputState>();
    // The flag lives in the state itself, so each world gets one system. Fetching the InputState
    // from Statics directly would skip this step, and no system would commit it.
    if (!state.systemInstalled) {
        state.systemInstalled = true;
        state.SetCurrentFrameSource(&world);
        world.AddSystem(std::make_unique<InputFrameSystem>());
    }
    return state;
}

// These calls use World::Current and not CurrentOrNull, so make them while a world is current.
InputState& Input::State() { return StateOf(World::Current()); }

float Input::GetAxis(std::string_view name) { return State().Axis(name); }
float Input::GetAxisRaw(std::string_view name) { return State().AxisRaw(name); }
bool Input::GetButton(std::string_view name) { return State().Button(name); }
bool Input::GetButtonDown(std::string_view name) { return State().ButtonDown(name); }
bool Input::GetButtonUp(std::string_view name) { return State().ButtonUp(name); }
bool Input::GetKey(KeyCode key) { return State().Key(key); }
bool Input::GetKeyDown(KeyCode key) { return State().KeyDown(key); }
bool Input::GetKeyUp(KeyCode key) { return State().KeyUp(key); }
bool Input::anyKey() { return State().AnyKey(); }
bool Input::anyKeyDown() { return State().AnyKeyDown(); }
bool Input::GetMouseButton(int button) { return State().MouseButton(button); }
bool Input::GetMouseButtonDown(int button) { return State().MouseButtonDown(button); }
bool Input::GetMouseButtonUp(int button) { return State().MouseButtonUp(button); }
Vector2 Input::mousePosition() { return State().mousePosition(); }
Vector2 Input::mouseScrollDelta() { return State().mouseScrollDelta(); }
int Input::touchCount() { return static_cast<int>(State().touches().size()); }
const std::vector<Touch>& Input::touches() { return State().touches(); }
// Returns a copy that the caller can keep, whereas touches() returns a reference. With two
// touches, indexes 0 and 1 are valid, and -1 or 2 gives the default.
Touch Input::GetTouch(int index) {
    const auto& all = State().touches();
    if (index < 0 || index >= static_cast<int>(all.size())) return Touch{};
    return all[static_cast<size_t>(index)];
}
const std::string& Input::inputString() { return State().inputString(); }
// This call and the two setters below change the state shared by all readers in this world, not
// just the caller's view of it.
void Input::ResetInputAxes() { State().ResetAxes(); }
bool Input::pointerLocked() { return State().pointerLocked(); }
void Input::SetPointerLocked(bool locked) { State().SetPointerLocked(locked); }
bool Input::touchSupported() { return State().touchSupported(); }
void Input::SetTouchSupported(bool supported) { State().SetTouchSupported(supported); }
