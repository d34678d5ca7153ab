/*
 * Rotation, vector and scalar helpers, with angles in degrees at the interface and radians inside.
 * They keep no state, and degenerate input such as a zero axis, zero normal or empty range gets a
 * defined result instead of a division by zero. Repeat is the base for wrapping angles in
 * EulerAngles and DeltaAngle.
 */
#include "platform/math/Math.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

namespace Math {

Quaternion Euler(float x, float y, float z) {
    const Quaternion qx = glm::angleAxis(x * Deg2Rad, Vector3(1, 0, 0));
    const Quaternion qy = glm::angleAxis(y * Deg2Rad, Vector3(0, 1, 0));
    const Quaternion qz = glm::angleAxis(z * Deg2Rad, Vector3(0, 0, 1));
    // Applied to a vector, the rightmost factor acts first: z, then x, then y. EulerAngles depends
    // on this order.
    return qy * qx * qz;
}

Vector3 EulerAngles(const Quaternion& q) {
    // Inverse of Euler(): q = Ry * Rx * Rz.
    const float sinX = Clamp(2.0f * (q.w * q.x - q.y * q.z), -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y, z;
    // Close to 90 degrees of pitch (from about 89.2) yaw and roll turn about the same axis and
    // cannot be told apart.
    if (std::abs(sinX) < 0.9999f) {
        y = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        z = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    } else {
        // Gimbal lock: put all the remaining rotation into yaw.
        y = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
        z = 0.0f;
    }
    auto wrap = [](float radians) { return Repeat(radians * Rad2Deg, 360.0f); };
    // Results lie from 0 up to but not including 360, so a pitch of -30 comes back as 330.
    return {wrap(x), wrap(y), wrap(z)};
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = Normalized(forward);
    if (f == Vector3(0)) return Identity();
    Vector3 r = Cross(up, f);
    // The cross product also vanishes when `up` is zero, so that case takes the same fallback.
    if (SqrMagnitude(r) < 1e-12f) {
        // Looking straight along `up`: pick any perpendicular right vector.
        r = Cross(std::abs(f.y) < 0.99f ? Up : Forward, f);
    }
    r = Normalized(r);
    const Vector3 u = Cross(f, r);
    // The columns are the images of the x, y and z axes, so z ends up along `forward`.
    glm::mat3 basis(r, u, f);
    return glm::normalize(glm::quat_cast(basis));
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    const Vector3 n = Normalized(axis);
    if (n == Vector3(0)) return Identity();
    return glm::angleAxis(degrees * Deg2Rad, n);
}



float Angle(const Vector3& from, const Vector3& to) {
    const Vector3 a = Normalized(from), b = Normalized(to);
    if (a == Vector3(0) || b == Vector3(0)) return 0.0f;
    // Rounding can push the dot product slightly past 1, where acos would return NaN.
    return std::acos(Clamp(Dot(a, b), -1.0f, 1.0f)) * Rad2Deg;
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    const float sq = SqrMagnitude(planeNormal);
    if (sq < 1e-12f) return v;
    // Dividing by the squared length means the normal need not be of unit length.
    return v - planeNormal * (Dot(v, planeNormal) / sq);
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    const Vector3 delta = target - current;
    const float dist = Magnitude(delta);
    // Returning the target itself avoids overshoot and makes arrival exact; the second test guards
    // the division below.
    if (dist <= maxDistanceDelta || dist < 1e-8f) return target;
    return current + delta / dist * maxDistanceDelta;
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    const float sq = SqrMagnitude(v);
    if (sq > maxLength * maxLength && sq > 0) return v / std::sqrt(sq) * maxLength;
    return v;
}


Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float InverseLerp(float a, float b, float value) {
    if (a == b) return 0.0f;
    // Reversed bounds work too: a = 10, b = 0 and value = 2.5 give 0.75.
    return Clamp01((value - a) / (b - a));
}

float Repeat(float t, float length) {
    if (length <= 0) return 0;
    // Floor rounds towards minus infinity, so negative input wraps upwards: -30 with length 360
    // gives 330.
    float r = t - std::floor(t / length) * length;
    // A tiny negative t can round to exactly `length`, which is outside the range.
    if (r >= length) r = 0;
    return r;
}

float DeltaAngle(float current, float target) {
    // The shorter way round, above -180 and up to 180: from 350 to 10 gives 20, from 10 to 350
    // gives 340 and then -20.
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

}  // namespace Math
