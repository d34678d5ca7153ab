/*
 * Maps a humanoid bone id to the name of the rig object that carries it.
 */
#include "platform/anim/HumanBone.h"

std::string_view HumanBoneName(int bone) {
    // HumanBone has int as its fixed underlying type, so the cast is defined even for ids without
    // an enumerator; those fall past the switch.
    switch (static_cast<HumanBone>(bone)) {
        case HumanBone::Hips: return "Hips";
        case HumanBone::Spine: return "Spine";
        case HumanBone::Chest: return "Chest";
        case HumanBone::Neck: return "Neck";
        case HumanBone::Head: return "Head";
        case HumanBone::UpperChest: return "UpperChest";
    }
    return {};
}
