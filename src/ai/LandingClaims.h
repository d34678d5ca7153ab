#pragma once
// Where the bots aboard a drop plane mean to land: one claim per bot, kept in one place (the
// AI manager holds it), so that bots spread over the island instead of landing in heaps.
//
// A claim is a point of open land (the terrain, walkable on the navigation mesh, no roof over
// it) within glide reach of the plane's remaining flight: beside a loot marker (scene objects
// tagged SpotTag) when one is free, else open ground under the flight. Among the reachable
// points the one farthest from the other claims wins (up to WantedSpacing; loot markers are
// preferred at equal spacing), so the first bots take the loot and the later ones the gaps.
// `Along` is how far along the flight the plane is when the point lies abeam: the bot jumps
// there.

#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Object.h"

class GameObject;
class World;

class LandingClaims {
public:
    // The rest of a straight flight: from `start` along `direction` (horizontal, unit), points
    // `from` to `to` metres ahead are jump points; `height` is the flight's height.
    struct Flight {
        GameObject* plane = nullptr;  // a new plane starts a new set of claims
        Vector3 start{0};
        Vector3 direction{0, 0, 1};
        float from = 0.0f;
        float to = 0.0f;
        float height = 0.0f;
    };
    struct Claim {
        Vector3 spot{0};
        float along = 0.0f;
        bool loot = false;  // a loot marker, not open ground
    };

    std::string SpotTag = "LootSpot";
    float WantedSpacing = 70.0f;   // metres between claims beyond which farther does not count
    float ComfortSpacing = 50.0f;  // metres between claims below which a point is crowded

    // Horizontal metres a jumper covers while coming down `drop` metres, steering all the way
    // (free fall at the falling speed, then the parachute): a conservative figure.
    static float GlideReach(float drop);

    // Picks, records and returns the landing point of `who` for this flight; false when no
    // point is in reach. A bot that claims again gives up its old claim first.
    bool Pick(World& world, GameObject& who, const Flight& flight, Claim& claim);
    void Release(const GameObject& who);
    // Horizontal metres from `p` to the nearest claim of anybody but `who` (very far: none).
    float ToNearestOther(const Vector3& p, const GameObject& who) const;
    void Clear();

private:
    struct Entry {
        Ref<GameObject> who;
        Claim claim;
    };
    void Scan(World& world, float from);
    static bool Landable(World& world, const Vector3& p, float from, Vector3& ground);

    // The open ground under the rest of a flight, found once for every bot that picks while
    // the plane is at the same point (they all board in one frame).
    void ScanGround(World& world, const Flight& flight, const Vector3& dir);

    std::vector<Vector3> spots_;
    bool scanned_ = false;
    std::vector<Vector3> ground_;
    Vector3 groundStart_{0};
    float groundFrom_ = -1.0f, groundTo_ = -1.0f;
    Ref<GameObject> plane_;
    std::vector<Entry> claims_;
};
