/*
 * Keeps two flags per world and passes the resulting lock state to the input layer. Touch control
 * overrides a lock request, so callers may ask for a lock without checking for it.
 */
#include "control/MouseLock.h"

#include "platform/input/Input.h"
#include "platform/scene/World.h"

namespace {

struct MouseLockState {
    bool mouseLocked = false;
    bool isMobileControl = false;
};

MouseLockState& State() { return World::Current().Statics<MouseLockState>(); }

}  // namespace

bool MouseLock::MouseLocked() { return State().mouseLocked; }

void MouseLock::SetMouseLocked(bool locked) {
    MouseLockState& s = State();
    // The input layer hides the system pointer exactly while it is locked.
    s.mouseLocked = s.isMobileControl ? false : locked;
    Input::SetPointerLocked(s.mouseLocked);
}

bool MouseLock::IsMobileControl() { return State().isMobileControl; }

void MouseLock::SetIsMobileControl(bool mobile) {
    MouseLockState& s = State();
    s.isMobileControl = mobile;
    // The flag is already set here, so a pointer locked earlier is released and later lock
    // requests are turned down.
    if (mobile && s.mouseLocked) SetMouseLocked(false);
}
