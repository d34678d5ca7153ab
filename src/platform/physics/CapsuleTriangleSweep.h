#pragma once
// The exact first contact of a capsule moving along a straight line with a triangle, in closed
// form. The capsule is the segment `a`-`b` inflated by `radius`; it moves by `motion`. The
// nearest approach of a segment and a triangle is always between an end of the segment and
// the triangle, or between the segment and an edge of the triangle, so the contact is the
// earliest of: either end's sphere against the face, the edges and the corners, and the
// segment's side against each edge line and each corner.
//
// A capsule that already overlaps the triangle reports a contact at fraction 0. The normal
// points from the triangle towards the capsule; the point lies on the triangle.

#include <LinearMath/btVector3.h>

struct CapsuleTriangleContact {
    btScalar fraction = 1;  // of `motion`, 0 to 1
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
};

// False when the capsule does not touch the triangle within `motion` (or before `hit.fraction`).
bool SweepCapsuleTriangle(const btVector3& a, const btVector3& b, btScalar radius, const btVector3& motion,
                          const btVector3* triangle, CapsuleTriangleContact& hit);
