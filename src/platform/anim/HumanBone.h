#pragma once
// Humanoid bone ids of the procedural rig, with the child-object names that carry them.

#include <string_view>

enum class HumanBone : int {
    Hips = 0,
    Spine = 7,
    Chest = 8,
    Neck = 9,
    Head = 10,
    UpperChest = 54,
};

// The object name of a bone ("UpperChest"), or "" for an id the rig does not know.
std::string_view HumanBoneName(int bone);
