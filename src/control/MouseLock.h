#pragma once
// The pointer lock: whether mouse look and the mouse triggers are live. Menus, the HUD and
// the player lifecycle lock and release it; the desktop input front end releases it on the
// game-menu key. Once the touch controls have driven a character (IsMobileControl), the
// pointer stays free for the rest of the run whatever is asked, and the look update runs
// without a lock.
//
// The two flags live in the current world (like the registry), so tests running several
// worlds keep them apart; a program has one world, so for it they are process-wide.

class MouseLock {
public:
    static bool MouseLocked();
    // Locks (true: pointer hidden and held, relative movement drives the look axes) or frees
    // the pointer; on a touch-driven run it is always freed.
    static void SetMouseLocked(bool locked);
    static bool IsMobileControl();
    static void SetIsMobileControl(bool mobile);
};
