#pragma once
// The axis of a bone that follows the camera pitch.

enum class BlendAxis { X = 0, Y = 1, Z = 2 };
