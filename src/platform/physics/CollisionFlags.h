#pragma once
// Where a CharacterController::Move touched something: bits, combined with | and tested with
// HasFlag (or `(flags & CollisionFlags::Below) != CollisionFlags::None`).

enum class CollisionFlags : unsigned {
    None = 0,
    Sides = 1,  // on the cylinder part of the capsule (walls, slopes too steep to climb)
    Above = 2,  // on the upper hemisphere: a ceiling stopped upward motion
    Below = 4,  // on the lower hemisphere: ground
};

constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
constexpr bool HasFlag(CollisionFlags flags, CollisionFlags bit) { return (flags & bit) != CollisionFlags::None; }
