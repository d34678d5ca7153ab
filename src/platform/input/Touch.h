#pragma once
// One finger on the screen, as the frame sees it. Positions are screen pixels with the origin
// at the top left (y grows downwards), like every screen coordinate of the platform.

#include "platform/math/Math.h"

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0, 0};
    Vector2 deltaPosition{0, 0};  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};
