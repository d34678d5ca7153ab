/*
 * Finds in closed form when a capsule, given as segment a-b and a radius, first meets one triangle
 * along a straight motion. SweepCapsuleTriangle first tests for contact at the start, then splits
 * the sweep into simpler cases: a sphere at each end against face, edges and corners, and the
 * capsule's side against edges and corners. Their candidates go through Earliest, which keeps the
 * nearest. hit.fraction is both the bound and the result, so one hit passed over several triangles
 * ends with the earliest contact; it must be set before the first call.
 */
#include "platform/physics/CapsuleTriangleSweep.h"

#include <cmath>

namespace {

// One cut-off serves lengths, squared lengths and determinants, so its meaning varies: against a
// squared length, 1e-8 stands for a length of 1e-4.
constexpr btScalar kParallel = 1e-8f;

// The closest point of the triangle to p.
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    // The signs of these projections tell whether p lies nearest to a corner, an edge or the face.
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Here p projects inside the face; va, vb and vc are the unscaled weights of a, b and c, so
    // dividing by their sum gives the point.
    const btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The closest points of segments p1-q1 and p2-q2.
void ClosestSegmentSegment(const btVector3& p1, const btVector3& q1, const btVector3& p2, const btVector3& q2, btVector3& c1,
                           btVector3& c2) {
    const btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const btScalar a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    btScalar s = 0, t = 0;
    if (a <= kParallel && e <= kParallel) {
    } else if (a <= kParallel) {
        t = btClamped(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kParallel) {
            s = btClamped(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            // Near-parallel segments have no unique closest pair, so s starts at 0. t follows from
            // s; when it leaves 0..1 it is clamped and s is solved again for that end.
            s = denom > kParallel ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = btClamped(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = btClamped((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

// n must come from the same corner order as t, since a flipped normal reverses each test. A point
// exactly on an edge counts as inside.
bool InsideTriangle(const btVector3& p, const btVector3* t, const btVector3& n) {
    for (int i = 0; i < 3; ++i) {
        const btVector3& u = t[i];
        const btVector3& v = t[(i + 1) % 3];
        if ((v - u).cross(p - u).dot(n) < 0) return false;
    }
    return true;
}

// The earliest contact found so far, in metres along the unit direction.
struct Earliest {
    btScalar limit;
    btScalar s;
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    bool found = false;
    void Offer(btScalar at, const btVector3& n, const btVector3& p) {
        // A negative distance lies behind the start, and one past the limit comes later than the
        // contact the caller already has. On a tie the first offer stays.
        if (at < 0 || at > limit || (found && at >= s)) return;
        s = at;
        normal = n;
        point = p;
        found = true;
    }
};

// Where a point moving from `from` along unit `dir` enters the infinite cylinder of `radius`
// around the line through `origin` along unit `axis`; negative when it never does.
btScalar EnterCylinder(const btVector3& from, const btVector3& dir, const btVector3& origin, const btVector3& axis,
                       btScalar radius) {
    const btVector3 w = from - origin;
    const btVector3 wPerp = w - axis * w.dot(axis);
    const btVector3 dPerp = dir - axis * dir.dot(axis);
    const btScalar a = dPerp.dot(dPerp);
    // Motion along the axis never changes the distance to it, and would divide by zero below.
    if (a < kParallel) return -1;
    const btScalar b = wPerp.dot(dPerp), c = wPerp.dot(wPerp) - radius * radius;
    const btScalar disc = b * b - a * c;
    if (disc < 0) return -1;
    // The smaller root is the entry. Head on from 3 away with radius 1: b = -3, c = 8, disc = 1,
    // giving 2. A start inside the cylinder gives a negative value, which callers read as no
    // contact.
    return (-b - std::sqrt(disc)) / a;
}

// A sphere of `radius` around `center` moving along unit `dir` against the triangle.
void SweepSphere(const btVector3& center, const btVector3& dir, btScalar radius, const btVector3* t, const btVector3& faceNormal,
                 Earliest& out) {
    // The face.
    btVector3 n = faceNormal;
    btScalar side = n.dot(center - t[0]);
    // n is turned towards the sphere's centre, so both faces of the triangle collide; faceNormal
    // stays unturned for InsideTriangle.
    if (side < 0) {
        n = -n;
        side = -side;
    }
    const btScalar rate = n.dot(dir);
    if (rate < 0) {
        // The sphere touches the plane when its centre is one radius away: from 2 above with
        // radius 0.5, straight down, s = 1.5.
        const btScalar s = (side - radius) / -rate;
        const btVector3 p = center + dir * s - n * radius;
        if (s >= 0 && InsideTriangle(p, t, faceNormal)) out.Offer(s, n, p);
    }
    for (int i = 0; i < 3; ++i) {
        // The edge.
        const btVector3& p0 = t[i];
        const btVector3 e = t[(i + 1) % 3] - p0;
        const btScalar length = e.length();
        if (length > kParallel) {
            const btVector3 axis = e / length;
            const btScalar s = EnterCylinder(center, dir, p0, axis, radius);
            if (s >= 0) {
                const btVector3 q = center + dir * s;
                const btScalar k = (q - p0).dot(axis);
                // The cylinder is infinite, so entries beyond the edge's ends are dropped; the
                // corner test covers those.
                if (k >= 0 && k <= length) {
                    const btVector3 on = p0 + axis * k;
                    out.Offer(s, (q - on) / radius, on);
                }
            }
        }
        // The corner.
        const btVector3 w = center - p0;
        // dir has unit length, so the quadratic's leading coefficient is 1 and is left out.
        const btScalar b = w.dot(dir), c = w.dot(w) - radius * radius;
        const btScalar disc = b * b - c;
        if (disc >= 0) {
            const btScalar s = -b - std::sqrt(disc);
            if (s >= 0) out.Offer(s, (center + dir * s - p0) / radius, p0);
        }
    }
}

}  // namespace

bool SweepCapsuleTriangle(const btVector3& a, const btVector3& b, btScalar radius, const btVector3& motion,
                          const btVector3* triangle, CapsuleTriangleContact& hit) {
    btVector3 faceNormal = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
    if (faceNormal.length2() < kParallel * kParallel) return false;  // a sliver: edges only would do, but it has no area
    faceNormal.normalize();

    // Already touching: the closest approach of segment and triangle is within the radius.
    {
        btVector3 best = ClosestOnTriangle(a, triangle[0], triangle[1], triangle[2]), from = a;
        btScalar nearest = (a - best).length2();
        const btVector3 atB = ClosestOnTriangle(b, triangle[0], triangle[1], triangle[2]);
        if ((b - atB).length2() < nearest) {
            nearest = (b - atB).length2();
            best = atB;
            from = b;
        }
        // The end points alone miss a capsule whose middle passes close to an edge.
        for (int i = 0; i < 3; ++i) {
            btVector3 onSegment, onEdge;
            ClosestSegmentSegment(a, b, triangle[i], triangle[(i + 1) % 3], onSegment, onEdge);
            if ((onSegment - onEdge).length2() < nearest) {
                nearest = (onSegment - onEdge).length2();
                best = onEdge;
                from = onSegment;
            }
        }
        // A segment piercing the face can have its ends and all edges farther than the radius, so
        // opposite signed distances are checked too. With da = 1 and db = -3 the crossing lies
        // 0.25 of the way from a to b.
        const btScalar da = faceNormal.dot(a - triangle[0]), db = faceNormal.dot(b - triangle[0]);
        bool crosses = false;
        if ((da < 0) != (db < 0) && da != db) {
            const btVector3 p = a + (b - a) * (da / (da - db));
            crosses = InsideTriangle(p, triangle, faceNormal);
        }
        if (crosses || nearest < radius * radius) {
            // Nothing can come earlier than a contact already at fraction 0, so that one is kept.
            if (0 >= hit.fraction) return false;
            btVector3 n = from - best;
            // When the segment crosses the face or touches it, from - best gives no usable
            // direction, so the face normal that opposes the motion is taken.
            if (crosses || n.length2() < kParallel * kParallel) n = faceNormal.dot(motion) > 0 ? -faceNormal : faceNormal;
            hit.fraction = 0;
            hit.normal = n.normalized();
            hit.point = best;
            return true;
        }
    }

    const btScalar length = motion.length();
    // Checked only after the overlap test, so a capsule that does not move still reports what it
    // touches.
    if (length < kParallel) return false;
    const btVector3 dir = motion / length;
    // Distances are in metres here, so the fraction found so far is scaled by the motion's length.
    Earliest out{length * btMin(hit.fraction, btScalar(1)), 0};

    SweepSphere(a, dir, radius, triangle, faceNormal, out);
    const btVector3 axisVector = b - a;
    const btScalar axisLength = axisVector.length();
    if (axisLength > kParallel) {
        SweepSphere(b, dir, radius, triangle, faceNormal, out);
        const btVector3 axis = axisVector / axisLength;
        for (int i = 0; i < 3; ++i) {
            const btVector3& p0 = triangle[i];
            // The capsule's side against the edge's line.
            const btVector3 e = triangle[(i + 1) % 3] - p0;
            btVector3 cross = axisVector.cross(e);
            const btScalar crossLength = cross.length();
            // An edge parallel to the capsule's axis has no common perpendicular; the end spheres
            // and the corner test below find those contacts.
            if (crossLength > kParallel * (axisLength * e.length() + 1)) {
                cross /= crossLength;
                const btScalar gap = (a - p0).dot(cross), rate = dir.dot(cross);
                const btScalar sign = gap >= 0 ? 1 : -1;
                // Only motion that closes the gap between the two lines can bring them into
                // contact.
                if (sign * rate < 0) {
                    // Solves gap + rate * s = sign * radius: a gap of 2, radius 0.5 and rate -1
                    // give s = 1.5.
                    const btScalar s = (sign * radius - gap) / rate;
                    if (s >= 0) {
                        // The closest points of the two lines at that moment, both within their ends.
                        const btVector3 r = a + dir * s - p0;
                        const btScalar uu = axisVector.dot(axisVector), ee = e.dot(e), ue = axisVector.dot(e);
                        const btScalar ur = axisVector.dot(r), er = e.dot(r);
                        const btScalar denom = uu * ee - ue * ue;
                        if (denom > kParallel) {
                            // alpha runs along the capsule's segment and beta along the edge;
                            // outside 0..1 the lines meet beyond an end, which is left to the
                            // sphere and corner tests.
                            const btScalar alpha = (ue * er - ee * ur) / denom;
                            const btScalar beta = (uu * er - ue * ur) / denom;
                            if (alpha >= 0 && alpha <= 1 && beta >= 0 && beta <= 1) out.Offer(s, cross * sign, p0 + e * beta);
                        }
                    }
                }
            }
            // The triangle's corner against the capsule's side: the corner moves the other way.
            const btScalar s = EnterCylinder(p0, -dir, a, axis, radius);
            if (s >= 0) {
                // k is where the corner lands along the axis from a; past either end the rounded
                // caps apply, already swept as spheres.
                const btScalar k = (p0 + dir * -s - a).dot(axis);
                if (k >= 0 && k <= axisLength) {
                    const btVector3 onAxis = a + dir * s + axis * k;
                    out.Offer(s, (onAxis - p0) / radius, p0);
                }
            }
        }
    }
    if (!out.found) return false;
    // Back to a share of the whole motion: contact after 1 metre of a 4 metre motion gives 0.25.
    hit.fraction = out.s / length;
    hit.normal = out.normal.normalized();
    hit.point = out.point;
    return true;
}
