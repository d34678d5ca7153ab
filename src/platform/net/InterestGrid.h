#pragma once
// A uniform grid over the ground plane (x, z) of the networked objects, for the server's
// interest queries: an object is placed in the cell of its position and moved only when it
// crosses into another cell, so keeping it current costs one lookup per object per update;
// a query visits the cells a disc overlaps, never every pair of objects.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/math/Math.h"
#include "platform/net/NetTypes.h"

struct InterestGridHit {
    NetworkId id;
    float distanceSquared;  // horizontal, from the query's centre
};

class InterestGrid {
public:
    using Hit = InterestGridHit;

    explicit InterestGrid(float cellSize = 64.0f);
    // Empties the grid and uses a new cell size (at least one metre).
    void Reset(float cellSize);
    float CellSize() const { return cellSize_; }

    // Places an object or moves it to its new position.
    void Place(NetworkId id, const Vector3& position);
    void Remove(NetworkId id);
    bool Contains(NetworkId id) const { return where_.count(id) != 0; }
    std::size_t Size() const { return where_.size(); }

    // Appends every object within `radius` (horizontal distance) of `centre`.
    void Query(const Vector3& centre, float radius, std::vector<Hit>& out) const;

private:
    using CellKey = std::uint64_t;
    struct Resident {  // kept in its cell, so a query reads no other table
        NetworkId id;
        float x, z;
    };
    CellKey KeyOf(float x, float z) const;
    static CellKey Key(std::int32_t cx, std::int32_t cz);

    float cellSize_;
    std::unordered_map<CellKey, std::vector<Resident>> cells_;
    std::unordered_map<NetworkId, CellKey> where_;
};
