#include "ai/LandingClaims.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/math/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavigationWorld.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace {
constexpr float kSeaLevel = 0.5f;        // ground lower than this is sea or beach under water
constexpr float kGroundStep = 25.0f;      // metres between open-ground points along the flight
constexpr float kLootBonus = 10.0f;       // a loot marker beats open ground this much closer
constexpr float kJitter = 8.0f;           // random part of a score: equal choices differ per match
constexpr float kJumpGap = 15.0f;         // metres of flight between two jumps, where it can be
constexpr float kClearance = 1.2f;        // metres of open land around a landing point
constexpr float kLateral[] = {-0.85f, -0.45f, 0.0f, 0.45f, 0.85f};

float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
}  // namespace

float LandingClaims::GlideReach(float drop) {
    // Under the parachute a jumper sinks about 10 m/s and moves 5 m/s; the free fall before it
    // sinks faster for a little more speed. Half a metre per metre of drop, less a margin for
    // the first seconds out of the plane and the stop over the spot.
    return std::max(0.0f, 0.5f * drop - 6.0f);
}

bool LandingClaims::Landable(World& world, const Vector3& p, float from, Vector3& ground) {
    // Open land: the first thing below is the terrain above the sea, where the bot can walk
    // on. A roof, a tree or a car is not, nor is a spot indoors.
    // A ball wider than a body: the edge of a roof or a wall beside the point counts too.
    RaycastHit hit;
    if (!Physics::SphereCast(Vector3(p.x, from, p.z), kClearance, -Math::Up, hit, from + 50.0f)) return false;
    if (!dynamic_cast<const TerrainCollider*>(hit.collider)) return false;
    if (!Physics::Raycast(Vector3(p.x, from, p.z), -Math::Up, hit, from + 50.0f)) return false;
    if (!dynamic_cast<const TerrainCollider*>(hit.collider) || hit.point.y < kSeaLevel) return false;
    NavigationWorld& nav = NavigationWorld::Of(world);
    Vector3 on;
    if (nav.Mesh().Valid() && !nav.Mesh().NearestPoint(hit.point, {1.5f, 3.0f, 1.5f}, on)) return false;
    ground = hit.point;
    return true;
}

void LandingClaims::Scan(World& world, float from) {
    scanned_ = true;
    spots_.clear();
    // A marker indoors is landed beside: the nearest open land around it.
    for (GameObject* o : world.FindGameObjectsWithTag(SpotTag)) {
        const Vector3 marker = o->transform().position();
        Vector3 ground;
        bool found = Landable(world, marker, from, ground) && ground.y < marker.y + 1.0f;
        for (float ring : {5.0f, 9.0f, 13.0f}) {
            for (int k = 0; k < 8 && !found; ++k) {
                const float a = 0.785398f * static_cast<float>(k);
                found = Landable(world, marker + Vector3(std::cos(a) * ring, 0, std::sin(a) * ring), from, ground);
            }
            if (found) break;
        }
        if (found) spots_.push_back(ground);
    }
}

bool LandingClaims::Pick(World& world, GameObject& who, const Flight& flight, Claim& claim) {
    if (!plane_ || plane_.Get() != flight.plane) {
        // Another flight (another match, perhaps on another level): nothing claimed yet.
        Clear();
        plane_.Reset(flight.plane);
    }
    Release(who);
    // The claims of bots that are gone count no more.
    std::erase_if(claims_, [](const Entry& e) { return !e.who; });
    if (!scanned_) Scan(world, flight.height);
    if (!(flight.to > flight.from)) return false;
    const Vector3 dir = Math::Normalized(Vector3(flight.direction.x, 0, flight.direction.z));
    if (!(Math::SqrMagnitude(dir) > 0.5f)) return false;

    float bestScore = -std::numeric_limits<float>::max();
    bool found = false;
    auto consider = [&](const Vector3& p, bool loot) {
        const Vector3 rel = p - flight.start;
        const float along = std::clamp(Math::Dot(rel, dir), flight.from, flight.to);
        const float lateral = Flat(rel - dir * along);
        if (lateral > GlideReach(flight.height - p.y)) return;
        float spacing = WantedSpacing;
        for (const Entry& e : claims_) spacing = std::min(spacing, Flat(e.claim.spot - p));
        // Closer than ComfortSpacing to another claim counts double against a point.
        const float crowding = std::max(0.0f, ComfortSpacing - spacing);
        const float score = spacing - crowding + (loot ? kLootBonus : 0.0f) + Random::Range(0.0f, kJitter);
        if (score <= bestScore) return;
        bestScore = score;
        claim = {p, along, loot};
        found = true;
    };
    for (const Vector3& s : spots_) consider(s, true);

    // Open ground under the flight.
    ScanGround(world, flight, dir);
    for (const Vector3& g : ground_) consider(g, false);
    if (!found) return false;
    // Two jumpers leaving at the same moment fall onto each other: the jump moves a little
    // along the flight, away from the others' (the glide makes up the difference).
    auto clash = [&](float along) {
        for (const Entry& e : claims_)
            if (std::fabs(e.claim.along - along) < kJumpGap) return true;
        return false;
    };
    const float glide = GlideReach(flight.height - claim.spot.y);
    for (float shift : {0.0f, kJumpGap, -kJumpGap, 2.0f * kJumpGap, -2.0f * kJumpGap}) {
        const float along = std::clamp(claim.along + shift, flight.from, flight.to);
        if (Flat(claim.spot - (flight.start + dir * along)) > glide) continue;  // the glide would fall short
        if (!clash(along)) {
            claim.along = along;
            break;
        }
    }
    claims_.push_back({Ref<GameObject>(&who), claim});
    return true;
}

void LandingClaims::ScanGround(World& world, const Flight& flight, const Vector3& dir) {
    if (flight.start == groundStart_ && flight.from == groundFrom_ && flight.to == groundTo_) return;
    groundStart_ = flight.start;
    groundFrom_ = flight.from;
    groundTo_ = flight.to;
    ground_.clear();
    const float reach = GlideReach(flight.height);
    const Vector3 across(-dir.z, 0, dir.x);
    for (float along = flight.from; along <= flight.to; along += kGroundStep) {
        for (float side : kLateral) {
            Vector3 ground;
            if (Landable(world, flight.start + dir * along + across * (side * reach), flight.height, ground))
                ground_.push_back(ground);
        }
    }
}

float LandingClaims::ToNearestOther(const Vector3& p, const GameObject& who) const {
    float best = std::numeric_limits<float>::max();
    for (const Entry& e : claims_)
        if (e.who && e.who.Get() != &who) best = std::min(best, Flat(e.claim.spot - p));
    return best;
}

void LandingClaims::Release(const GameObject& who) {
    std::erase_if(claims_, [&](const Entry& e) { return e.who.Get() == &who; });
}

void LandingClaims::Clear() {
    plane_.Reset();
    claims_.clear();
    spots_.clear();
    scanned_ = false;
    ground_.clear();
    groundFrom_ = groundTo_ = -1.0f;
}
